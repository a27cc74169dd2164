/*
 * Handles the tune-diagram form of the plot command. The diagram options are checked first, then
 * the lattice is loaded and its optics computed to get the ring tunes, which become the working
 * point of the diagram. The picture is drawn through a callback that WritePicture calls with a
 * canvas and a scale factor. Option errors give a usage error, later failures the user error
 * status.
 */
#include "cli/commands/tune_diagram_picture.h"

#include <cmath>
#include <ostream>

#include "core/text/format.h"
#include "core/workspace.h"
#include "optics/tune/tune_diagram.h"
#include "plot/pictures/tune_diagram_plot.h"

namespace zan::cli {

std::vector<OptionSpec> TuneDiagramOptions() {
  return {{"--tune-diagram", false, {}, "",
           "draw the tune diagram instead: the resonance lines j Qx + k Qy = l around the ring tunes of the "
           "periodic solution (default size 640 x 580)"},
          {"--order", true, {}, "N", "highest resonance order of the tune diagram (1 ... 12, default 3)"},
          {"--skew", false, {}, "", "show the skew resonances (odd multiples of Qy) too, dashed"},
          {"--nsys", false, {}, "", "show the non-systematic resonances too (l not a multiple of the number of periods)"}};
}

int WriteTuneDiagramPicture(const ParsedArgs& args, const OpticsJob& job, const std::string& output,
                            PictureFormat format, int width, int height, Streams io) {
  TuneDiagramSettings settings;
  if (const std::optional<std::string> text = args.Value("--order")) {
    const std::optional<double> order = ParseNumber(*text);
    // Since --order has no value rule in its spec, text, fractions and values out of range are all
    // refused here: 2.5 fails because its floor is 2. The cast below relies on this.
    if (!order || *order != std::floor(*order) || *order < 1 || *order > kMaxResonanceOrder) {
      io.err << "zan plot: option --order needs a whole number from 1 to " << kMaxResonanceOrder << ", not \""
             << *text << "\"\n";
      return kExitUsage;
    }
    settings.order = static_cast<int>(*order);
  }
  settings.skew = args.Has("--skew");
  settings.nonSystematic = args.Has("--nsys");

  Workspace workspace;
  OpticsSession session;
  OpticsRunReport report;
  // A copy of the job is forced to the periodic start, since a working point exists only for a
  // periodic solution; the caller's job stays unchanged.
  OpticsJob periodic = job;
  periodic.start = "periodic";
  if (!LoadLattice(workspace, job.latticeFile, job.segment, io) ||
      !RunOpticsJob(workspace, session, periodic, report, io)) {
    return kExitUserError;
  }
  const LatticeModel& model = workspace.lattice;
  const LatticeSummary& summary = session.table.summaries[0];
  // The optics run can succeed without a periodic solution, so the flag and both tunes are tested
  // before they are used.
  if (!model.flags.periodicFound || !std::isfinite(static_cast<double>(summary.tuneX)) ||
      !std::isfinite(static_cast<double>(summary.tuneY))) {
    io.err << "zan plot: the lattice has no periodic solution, so it has no working point for a tune diagram\n";
    return kExitUserError;
  }
  TuneDiagram diagram(settings);
  diagram.SetPeriods(model.glob.periods);
  diagram.SetWorkingPoint(static_cast<double>(summary.tuneX), static_cast<double>(summary.tuneY));

  std::string error;
  // The lambda captures by reference, so `diagram` has to be complete, periods and working point
  // included, before WritePicture runs it.
  const PictureDrawing draw = [&](Canvas& canvas, int factor) {
    DrawTuneDiagram(canvas, TuneDiagramFrame{width, height, factor, true}, diagram);
  };
  if (!WritePicture(output, format, width, height, draw, error)) {
    io.err << "zan plot: " << error << "\n";
    return kExitUserError;
  }
  io.out << "Tune diagram at Qx = " << FormatFixed(static_cast<double>(summary.tuneX), 10, 6)
         << ", Qy = " << FormatFixed(static_cast<double>(summary.tuneY), 10, 6) << " saved to " << output << "\n";
  return kExitOk;
}

}  // namespace zan::cli
