// zan da LATTICE: the dynamic aperture of one plane, the window's run without a window: which
// cells of a test grid survive a number of turns, with the linear acceptance, as JSON or a
// picture of rows, and (with --out) the picture and a table of the cells as files.
#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/support/output_directory.h"
#include "cli/support/picture_file.h"
#include "cli/support/result_files.h"
#include "cli/jobs/da_job.h"
#include "cli/jobs/tracking_job.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/output/optics_output.h"
#include "plot/pictures/da_plot.h"

namespace zan::cli {
namespace {

constexpr int kPictureWidth = 800;  // the window's default size
constexpr int kPictureHeight = 450;

// dp/p lies across in kDppY and up in kXDpp, so those two axes are in percent; the other axes,
// both of kXY among them, are in mm.
const char* Unit(DaPlane plane, bool horizontal) {
  const bool dpp = horizontal ? plane == DaPlane::kDppY : plane == DaPlane::kXDpp;
  return dpp ? "%" : "mm";
}

// Writes the same object for finished and interrupted runs; valid tells them apart, since
// unfinished cells count as lost.
void PrintJson(const DaStudy& study, const DaGrid& grid, bool valid, std::ostream& os) {
  const DaPlane plane = grid.plane;
  Json json = {{"plane", NameOf(plane).option}, {"turns", study.Settings().turns}};
  // Each axis appears twice, in display units and converted by toSi, so an x centre of 5 mm is 5
  // under x_mm and 0.005 under x.
  for (const bool horizontal : {true, false}) {
    const DaAxisKeys keys = AxisKeys(plane, horizontal);
    json[keys.windowKey] = AxisCentres(grid, horizontal);
    json[keys.siKey] = AxisCentres(grid, horizontal, keys.toSi);
  }
  json["survived"] = SurvivalRows(grid);
  json["surviving_fraction"] = SurvivingFraction(grid);
  // The key itself depends on the plane, because the area is in square mm for xy and in mm times
  // percent otherwise.
  json[AreaKey(plane)] = SurvivingArea(grid);
  json["valid"] = valid;
  json["linear_acceptance"] = {{"ax", study.Setup().Acceptance().ax}, {"ay", study.Setup().Acceptance().ay}};
  os << JsonLine(json) << "\n";
}

// Draws the grid as text. The ranges come from the first and last point, the lower left and upper
// right cells, so the grid must hold at least one point.
void PrintRows(const DaGrid& grid, std::ostream& os) {
  const std::vector<std::string> rows = SurvivalRows(grid);
  const char* v = DaVerticalLabel(grid.plane);
  os << "Surviving cells (#), top row first; " << DaHorizontalLabel(grid.plane) << " across from "
     << FormatGeneral(grid.points.front().h, 8) << " to " << FormatGeneral(grid.points.back().h, 8) << ", " << v
     << " up from " << FormatGeneral(grid.points.front().v, 8) << " to " << FormatGeneral(grid.points.back().v, 8)
     << "\n";
  // Rows are stored bottom first, so they are printed backwards: three rows come out as 2, 1, 0.
  // The test runs before the decrement, which keeps the unsigned index from wrapping inside the
  // body.
  for (size_t i = rows.size(); i-- > 0;) {
    std::string line = rows[i];
    for (char& c : line) c = c == '1' ? '#' : '.';
    os << line << "\n";
  }
  os << "Surviving fraction " << FormatFixed(SurvivingFraction(grid), 12, 4) << ", area "
     << FormatGeneral(SurvivingArea(grid), 6) << " " << Unit(grid.plane, true) << " x " << Unit(grid.plane, false)
     << "\n";
}

// One line per cell: horizontal and vertical centre in display units and 1 for a surviving cell.
std::string CellTable(const DaGrid& grid) {
  std::string t = std::string(DaHorizontalLabel(grid.plane)) + "\t" + DaVerticalLabel(grid.plane) + "\tsurvived\n";
  // Goes row by row from the bottom, with the horizontal index running fastest; Index turns the
  // pair into a position in points.
  for (int iv = 0; iv < grid.v.cells; ++iv) {
    for (int ih = 0; ih < grid.h.cells; ++ih) {
      const DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(ih, iv))];
      // A cell needs done as well as not lost: after an interruption an unfinished cell may have
      // no loss recorded and would otherwise count as surviving.
      t += FormatGeneral(p.h, 10) + "\t" + FormatGeneral(p.v, 10) + "\t" + (p.done && !p.lost ? "1" : "0") + "\n";
    }
  }
  return t;
}

// The pictures and the cell table, all or none: an interrupted run keeps what DIR held.
bool WriteFiles(const DaStudy& study, const DaGrid& grid, bool valid, const std::string& base, Streams io) {
  const std::string stem = base + "_dynap_" + NameOf(grid.plane).suffix;
  // Captures the study and the grid by reference, so every use has to end before WriteFiles
  // returns.
  const PictureDrawing draw = [&](Canvas& canvas, int factor) {
    VPlot plot(canvas);
    // Resolution and size grow by the same factor, so a factor of 2 draws on 1600 by 900 with
    // unchanged proportions.
    plot.SetResolution(factor, factor);
    plot.SetSize(kPictureWidth * factor, kPictureHeight * factor);
    DrawDynamicAperture(plot, study, grid, valid);
  };
  ResultFiles files("da", io.err);
  for (const PictureFormat format : {PictureFormat::kWmf, PictureFormat::kSvg}) {
    // Without the picture module the metafile and the tables are still written.
    if (const std::optional<std::string> refusal = PictureFormatRefusal(format)) {
      io.err << "zan da: " << *refusal << "\n";
      continue;
    }
    // Format and draw are copied into the writer, so it does not depend on the loop variable still
    // existing when it runs.
    files.Add(stem + (format == PictureFormat::kWmf ? ".wmf" : ".svg"),
              [format, draw](const std::string& path, std::string& error) {
                return WritePicture(path, format, kPictureWidth, kPictureHeight, draw, error);
              });
  }
  files.AddText(stem + ".txt", CellTable(grid));
  return files.Commit(valid);
}

// Parses the job, loads the lattice, settles the momentum, fills the grid by tracking and then
// reports. Unlike a usage or loading error, an interruption or a failed file does not cut the
// report short; it only changes the exit status.
int RunDa(const ParsedArgs& args, Streams io) {
  std::string error;
  std::optional<DaJob> job = ParseDaJob(args, error);
  if (!job) {
    io.err << "zan da: " << error << "\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadPeriodicLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), "da", io)) {
    return kExitUserError;
  }
  DaStudy study(workspace.lattice, job->settings);
  // No closed orbit at --dpp: the run goes on at dp/p = 0, as the window resets it, but the
  // command does not report success for an aperture that is not the one asked for.
  const bool momentumReset = job->settings.plane == DaPlane::kXY && !study.SetSettings(job->settings);
  // Only the xy plane can get here, as the first half of the condition skips SetSettings for the
  // others. The offset is a fraction, so 0.03 is passed on as 3 percent.
  if (momentumReset) {
    io.err << "zan da: " << MomentumTooLargeText(job->settings.dppOffset * 100.0) << " Reset to dp/p = 0.\n";
    // Changes a copy, so turns and plane stay as asked and only the offset is zeroed. The study
    // must take it before DefaultGrid and Run are called.
    DaSettings reset = job->settings;
    reset.dppOffset = 0.0;
    study.SetSettings(reset);
  }
  // Resolved even without --out, and before the tracking, so a directory that cannot be used ends
  // the command early rather than after a long run.
  const std::optional<std::string> dir = OutputDirectory(args, "da", io.err);
  if (!dir) return kExitUserError;
  // A grid given by the job wins; otherwise the study proposes one from the settings it holds by
  // now. Run then records the outcome of each finished cell in it.
  DaGrid grid = job->grid ? *job->grid : study.DefaultGrid();
  InterruptibleWork work(io.err, "cells");
  DaRunOptions options;
  options.threads = job->threads;
  options.stop = work.Stop();
  options.cellsDone = [&work](const std::vector<DaCellResult>&, int done, int total) { work.Report(done, total); };
  const bool valid = work.Run([&] { return study.Run(grid, options); });
  bool ok = valid;
  if (!valid) {
    io.err << "zan da: interrupted; " << work.Done() << " of " << grid.points.size()
           << " cells finished, the others count as lost\n";
  }
  // Called for an interrupted run too, with valid false, which is handed on to Commit. Without
  // --out the condition stops at its first operand and no file is written.
  if (args.Value("--out") && !WriteFiles(study, grid, valid, OpticsOutputBase(workspace.lattice, *dir), io)) ok = false;
  if (args.Has("--json")) {
    PrintJson(study, grid, valid, io.out);
  } else {
    PrintRows(grid, io.out);
  }
  if (momentumReset) io.err << "zan da: the aperture is that of dp/p = 0, not of the momentum asked for\n";
  // Success takes a finished run, files written when asked for, and the momentum that was
  // requested.
  return ok && !momentumReset ? kExitOk : kExitUserError;
}

}  // namespace

// The help repeats names made elsewhere: the JSON keys have to follow PrintJson, and the file
// names the stem built in WriteFiles.
Command DaCommand() {
  return {"da", "dynamic aperture: which cells of a test grid survive N turns",
          "Usage: zan da LATTICE --plane xy|xdp|ydp [--segment NAME] [--turns N] [--dpp PERCENT]\n"
          "              [--range PERCENT] [--grid EX,EY] [--aperture AX,AY] [--no-element-apertures]\n"
          "              [--x-range MIN:MAX --y-range MIN:MAX --cells NH,NV] [--threads N]\n"
          "              [--out DIR] [--json]\n\n"
          "Tracks one particle from the centre of every cell of a grid over the plane (xy: x\n"
          "across, y up, both in mm; xdp: x in mm across, dp/p in % up; ydp: dp/p in % across,\n"
          "y in mm up) through the lattice reduced to kick records, and tells which survive.\n"
          "Particles start at the lattice start with the angles at the tip of their betatron\n"
          "ellipse about the linear dispersion orbit. By default the grid has 2^E + 1 cells per\n"
          "axis over 1.2 times the linear acceptance (positions) and +-PERCENT (momentum).\n",
          {SegmentOption(),
           {"--plane", true, {ValueKind::kText}, "P", "xy, xdp or ydp"},
           {"--turns", true, {ValueKind::kWhole, 1, 1, 1.0, 1e9}, "N", "turns a particle must survive (default 100)"},
           {"--dpp", true, {ValueKind::kNumber, 1, 1, -100.0, 100.0, false, "%"}, "PERCENT",
            "dp/p of every particle in the xy plane (default 0)"},
           {"--range", true, {ValueKind::kNumber, 1, 1, 0.0, 100.0, true, "%"}, "PERCENT",
            "half range of dp/p in the xdp and ydp planes (default 3)"},
           DaGridOption(),
           ApertureOption(),
           {"--no-element-apertures", false, {}, "",
            "test global apertures of 30,30 mm (or --aperture) instead of the elements' own"},
           {"--x-range", true, {ValueKind::kText}, "MIN:MAX",
            "with --y-range and --cells an explicit grid instead: NH x NV cell centres from MIN to MAX inclusive on "
            "the horizontal and vertical axis, in the plane's units"},
           {"--y-range", true, {ValueKind::kText}, "MIN:MAX", "the vertical axis of the explicit grid"},
           {"--cells", true, {ValueKind::kWhole, 2, 2, 2.0, 1e5}, "NH,NV", "the cells of the explicit grid"},
           ThreadsOption(),
           OutOption("write LATTICE_dynap_P.wmf, .svg and the cell table .txt into DIR (P = xy, xp, py); an "
                     "interrupted run writes none of them and leaves the files of an earlier run as they were"),
           JsonOption("one JSON object: {\"plane\", \"turns\", the cell centres of both axes in the plane's units "
                      "and in SI (\"x_mm\" and \"x\" [m], \"y_mm\" and \"y\" [m], \"dpp_percent\" and \"dpp\" "
                      "[fraction]), \"survived\" (one string per row, bottom to top, \"1\" = survived), "
                      "\"surviving_fraction\", \"area_mm2\" (xy) or \"area_mm_percent\" (xdp, ydp), \"valid\", "
                      "\"linear_acceptance\": {\"ax\", \"ay\"} [m rad]}")},
          RunDa,
          1,
          "Progress goes to stderr. Ctrl-C ends the run: what was finished is reported (\"valid\":\n"
          "false, unfinished cells as lost) and the exit status is 1. Without a closed orbit at\n"
          "--dpp the aperture of dp/p = 0 is computed, as the window resets it, and the exit\n"
          "status is 1.\n"};
}

}  // namespace zan::cli
