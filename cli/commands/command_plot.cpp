// zan plot: the optics plot of the optics window, or the tune diagram, drawn into a picture file.
#include <cmath>
#include <ostream>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/picture_file.h"
#include "cli/commands/tune_diagram_picture.h"
#include "core/text/format.h"
#include "core/workspace.h"
#include "plot/pictures/optics_plot.h"

namespace zan::cli {
namespace {

// Draws the optics of a lattice, or its tune diagram, into a picture file. RunPlot settles
// options, size and file type before it reads a lattice, so a wrong call ends early; with
// --tune-diagram it then leaves the rest to WriteTuneDiagramPicture. Otherwise it loads the
// lattice, runs the optics job, samples the curves over the chosen range and gives WritePicture a
// callback that draws them. Errors in the options are printed together with the help text, later
// ones as a single line.
constexpr int kDefaultWidth = 1200;
// The help texts of --width and --height spell out the default sizes and the limits, so a change
// to these constants has to be made there too.
constexpr int kDefaultHeight = 700;
// Below these the axes leave no room for the curves; above them a PNG would take
// hundreds of megabytes.
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;
constexpr int kMaxSize = 8000;
// Steps of the sampled curves over the range: far more than any picture shows, and a bound
// on the memory a very fine --resolution would take.
constexpr double kMaxSteps = 1e6;

std::string Usage() {
  return "Usage: zan plot LATTICE -o FILE [options]\n\n"
         "Draws the optics of the lattice as the optics window shows them: beta functions\n"
         "(left axis), dispersion (right axis) and orbit along the lattice, above the strip of\n"
         "magnets in the colours of their kinds; or, with --tune-diagram, the tune diagram.\n";
}

// A size option: a whole number of pixels within its limits.
std::optional<int> SizeOption(const ParsedArgs& args, const std::string& name, int fallback, int least,
                              std::string& error) {
  // An absent option gives the fallback, which is not checked against the limits. A bad value
  // gives nothing and sets error, so the caller must test the result before using it.
  const std::optional<std::string> text = args.Value(name);
  if (!text) return fallback;
  const std::optional<double> value = ParseNumber(*text);
  // The test for a missing number comes first, as the others dereference it. Both limits are
  // allowed: with least = 300, the values 300 and 8000 pass, while 299 and 300.5 do not. A NaN is
  // refused too, being unequal to its own floor. The upper limit keeps the later cast within int.
  if (!value || *value != std::floor(*value) || *value < least || *value > kMaxSize) {
    error = "option " + name + " needs a whole number of pixels from " + std::to_string(least) + " to " +
            std::to_string(kMaxSize) + ", not \"" + *text + "\"";
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// PlotCommand refers to RunPlot, which calls this function, but it only builds the description and
// runs nothing, so there is no endless recursion.
int UsageError(const std::string& error, Streams io) {
  io.err << "zan plot: " << error << "\n\n" << HelpText(PlotCommand());
  return kExitUsage;
}

int RunPlot(const ParsedArgs& args, Streams io) {
  std::string error;
  const std::optional<OpticsJob> job = ParseOpticsJob(args, error);
  if (!job) return UsageError(error, io);
  // -o wins when both forms are given, so an empty -o is refused even if --output names a file.
  const std::optional<std::string> output = args.Value("-o") ? args.Value("-o") : args.Value("--output");
  if (!output || output->empty()) return UsageError("needs the picture file: -o FILE", io);
  const bool tuneDiagram = args.Has("--tune-diagram");
  // The tune diagram has default sizes of its own; the limits are the same for both pictures.
  const std::optional<int> width =
      SizeOption(args, "--width", tuneDiagram ? kTuneDiagramWidth : kDefaultWidth, kMinWidth, error);
  const std::optional<int> height =
      SizeOption(args, "--height", tuneDiagram ? kTuneDiagramHeight : kDefaultHeight, kMinHeight, error);
  // When both sizes are wrong, the message about the height has replaced the one about the width,
  // and only that one is shown.
  if (!width || !height) return UsageError(error, io);

  const std::optional<PictureFormat> format = PictureFormatOfPath(*output);
  if (!format) {
    io.err << "zan plot: cannot tell the picture type of \"" << *output
           << "\": the file name must end in .svg, .png, .pdf or .wmf\n";
    return kExitUserError;
  }
  // A known file type can still be out of reach: without Qt only .wmf can be written.
  if (const std::optional<std::string> refusal = PictureFormatRefusal(*format)) {
    io.err << "zan plot: " << *refusal << "\n";
    return kExitUserError;
  }
  // Branches off before a lattice is read here. The called function gets the job with the checked
  // format and size, and its return value becomes the exit status.
  if (tuneDiagram) return WriteTuneDiagramPicture(args, *job, *output, *format, *width, *height, io);

  Workspace workspace;
  OpticsSession session;
  OpticsRunReport report;
  // The optics job runs only when the lattice was loaded, because || stops at the first failure.
  if (!LoadLattice(workspace, job->latticeFile, job->segment, io) ||
      !RunOpticsJob(workspace, session, *job, report, io)) {
    return kExitUserError;
  }
  const LatticeModel& model = workspace.lattice;
  const double length = LatticeLength(model);
  FineSamplingOptions sampling = SamplingOf(*job, length);
  if (const std::string outside = ClipSamplingRange(*job, sampling, length); !outside.empty()) {
    io.err << "zan plot: " << outside << "\n";
    return kExitUserError;
  }
  // One step per pixel of the picture, as the optics window samples its view.
  if (!job->resolution) sampling.ds = (sampling.sMax - sampling.sMin) / *width;
  // The default step gives as many steps as the picture has pixels across, at most 8000: 300 m on
  // 1200 pixels makes 0.25 m. Only a chosen resolution can reach the limit; 0.0001 m over 300 m
  // would be 3 million steps and is refused.
  if ((sampling.sMax - sampling.sMin) / sampling.ds > kMaxSteps) {
    io.err << "zan plot: the resolution " << FormatGeneral(sampling.ds, 8) << " m would take more than "
           << FormatGeneral(kMaxSteps, 8) << " steps over the range; choose a coarser one\n";
    return kExitUserError;
  }

  const std::vector<ColumnCurves> curves = SampleOpticsCurves(session.table, model, job->nonlinear, sampling);
  OpticsPlotView view;
  view.sMin = sampling.sMin;
  view.sMax = sampling.sMax;
  view.scales = AutoPlotScales(session.table, curves);
  view.startPosition = session.startPosition;
  view.selectedPosition = model.LatticeCount();
  const OpticsPlotContent content{model, session.table, curves, {}};
  // Captures by reference, so view, content and the sizes must live until WritePicture below has
  // returned. The factor comes from WritePicture and goes on to the frame, while width and height
  // stay as asked for.
  const PictureDrawing draw = [&](Canvas& canvas, int factor) {
    DrawOpticsPlot(canvas, OpticsPlotFrame{*width, *height, factor, true, true}, view, content);
  };
  if (!WritePicture(*output, *format, *width, *height, draw, error)) {
    io.err << "zan plot: " << error << "\n";
    return kExitUserError;
  }
  io.out << "Picture saved to " << *output << "\n";
  return kExitOk;
}

}  // namespace

Command PlotCommand() {
  // The sizes and the order are read and checked where they are used (SizeOption, the tune diagram).
  std::vector<OptionSpec> options = {
      {"-o", true, {ValueKind::kText}, "FILE", "the same as --output"},
      {"--output", true, {ValueKind::kText}, "FILE", "picture to write: .svg, .png, .pdf or .wmf (without Qt: .wmf)"},
      {"--width", true, {}, "PX", "picture width in pixels (default 1200, 300 ... 8000)"},
      {"--height", true, {}, "PX", "picture height in pixels (default 700, 200 ... 8000)"}};
  // The options of both pictures are declared together, so the declarations accept them with or
  // without --tune-diagram.
  for (const OptionSpec& option : TuneDiagramOptions()) options.push_back(option);
  for (const OptionSpec& option : OpticsJobOptions()) options.push_back(option);
  return Command{"plot",  "draw the optics plot (beta functions, dispersion, magnets) or the tune diagram into a picture file",
                 Usage(), options,
                 RunPlot, 1,
                 "The range and resolution choose the part of the lattice drawn and the step of the\n"
                 "curves (default: the whole lattice, one step per pixel).\n"};
}

}  // namespace zan::cli
