// zan geometry LATTICE: the floor plan of the lattice from a start point and direction, as the
// geometry window computes it: the three tables and the picture (metafile and SVG).
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/picture_file.h"
#include "cli/support/output_directory.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/output/optics_output.h"
#include "plot/pictures/geometry_plot.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"
#include "studies/geometry/geometry_tables.h"

namespace zan::cli {
namespace {

// Picture size on screen; the metafile is drawn at the writer's multiple of it.
constexpr int kPictureWidth = 800;
// The same width and height go to both the drawing callback and the picture writer in RunGeometry,
// so the two constants are the single place to change the size.
constexpr int kPictureHeight = 600;

// The plan holds metres and radians; the conversion to the millimetres and degrees promised by the
// key names happens here only. An entry at x = 1.5 is printed as x0_mm 1500, and an exit angle of
// 0.1 as a w1_deg of about 5.73. The list keeps the order of the plan's elements.
void PrintJson(const FloorPlan& plan, std::ostream& os) {
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  Json elements = Json::array();
  for (const GeometryElement& g : plan.elements) {
    elements.push_back({{"name", g.name},
                        {"x0_mm", 1000.0 * g.entry.x},
                        {"y0_mm", 1000.0 * g.entry.y},
                        {"s0_mm", 1000.0 * g.entry.s},
                        {"w0_deg", g.entry.angle * kDegrees},
                        {"x1_mm", 1000.0 * g.exit.x},
                        {"y1_mm", 1000.0 * g.exit.y},
                        {"s1_mm", 1000.0 * g.exit.s},
                        {"w1_deg", g.exit.angle * kDegrees}});
  }
  os << JsonLine({{"elements", std::move(elements)}}) << "\n";
}

// A start value in the option's unit, 0 when absent (a finite number: checked by the option's
// declaration).
double StartValue(const ParsedArgs& args, const std::string& option) {
  const std::optional<std::string> text = args.Value(option);
  // Both an absent option and a text that does not parse give 0, so the caller needs no error path
  // for the start values.
  return text ? ParseNumber(*text).value_or(0.0) : 0.0;
}

// The output directory is settled before the lattice is read, so a directory that cannot be used
// stops the command before any computing. After that, a failed table or picture only clears `ok`:
// the remaining files are still attempted and the failure shows in the exit status.
int RunGeometry(const ParsedArgs& args, Streams io) {
  const double x0 = StartValue(args, "--x0"), y0 = StartValue(args, "--y0"), angle0 = StartValue(args, "--angle0");
  const std::optional<std::string> directory = OutputDirectory(args, "geometry", io.err);
  if (!directory) return kExitUserError;
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], args.Value("--segment").value_or(""), io)) {
    return kExitUserError;
  }
  const LatticeModel& model = workspace.lattice;
  // The start point is given in millimetres and the plan is computed in metres, so --x0 1500
  // becomes 1.5. The start direction is handed over in the degrees of the option, unlike the
  // angles in the resulting plan, which are radians.
  FloorPlan plan = ComputeFloorPlan(model, x0 / 1000.0, y0 / 1000.0, angle0);
  const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, GeometrySizes{});
  const std::vector<std::string> tables = WriteGeometryTables(model, plan, polygons, *directory, workspace.log);
  // WriteGeometryTables returns the paths it wrote. Fewer than three marks the run as failed, but
  // the pictures are drawn all the same.
  bool ok = tables.size() == 3;
  const std::string base = OpticsOutputBase(model, *directory);
  GeometryPicture picture;
  // The picture stores pointers to the local plan and polygons rather than copies, so both must
  // stay alive and unmoved until the last WritePicture call.
  picture.plan = &plan;
  picture.polygons = &polygons;
  // The view is exactly the bounding box of the polygons, so the picture follows the extent of the
  // lattice and the chosen start point.
  const FloorBox box = BoundingBox(polygons);
  picture.view = {box.xmin, box.xmax, box.ymin, box.ymax};
  // One drawing serves both formats; the writer supplies the canvas and the factor. Capturing by
  // reference is enough because the callback is used only inside this function, while `picture`
  // still exists.
  const PictureDrawing draw = [&picture](Canvas& canvas, int factor) {
    DrawGeometry(canvas, kPictureWidth, kPictureHeight, factor, picture);
  };
  // Starts from the tables and gains a picture only after it was written, so the list printed at
  // the end never names a picture that failed.
  std::vector<std::string> written = tables;
  for (const PictureFormat format : {PictureFormat::kWmf, PictureFormat::kSvg}) {
    // Without the picture module the metafile and the tables are still written.
    if (const std::optional<std::string> refusal = PictureFormatRefusal(format)) {
      // A refused format is reported but leaves `ok` alone: a build that cannot make one of the
      // pictures still exits with success if everything else worked.
      io.err << "zan geometry: " << *refusal << "\n";
      continue;
    }
    const std::string path = base + (format == PictureFormat::kWmf ? "_geometry.wmf" : "_geometry.svg");
    std::string error;
    if (WritePicture(path, format, kPictureWidth, kPictureHeight, draw, error)) {
      written.push_back(path);
    } else {
      // Unlike a refusal, a failed write counts against the exit status, yet the loop goes on to
      // the next format.
      io.err << "zan geometry: " << error << "\n";
      ok = false;
    }
  }
  // With --json the paths are not printed, so that stdout carries a single JSON object; the files
  // are written either way.
  if (args.Has("--json")) {
    PrintJson(plan, io.out);
  } else {
    for (const std::string& path : written) io.out << path << "\n";
  }
  return ok ? kExitOk : kExitUserError;
}

}  // namespace

Command GeometryCommand() {
  return {"geometry", "floor coordinates of the lattice: tables and picture",
          "Usage: zan geometry LATTICE [--segment NAME] [--x0 MM] [--y0 MM] [--angle0 DEG]\n"
          "                            [--out DIR] [--json]\n\n"
          "Computes the floor coordinates of the reference orbit at the entry, middle and\n"
          "exit of every lattice position and writes into the lattice's directory (NAME =\n"
          "lattice file name up to its first \".\"):\n"
          "  NAME_pos.txt        coordinates of every position (metres and degrees)\n"
          "  NAME_geo.txt        the polygons of the floor plan\n"
          "  NAME_holy.txt       the survey list of girders and magnets\n"
          "  NAME_geometry.wmf   the floor plan as a picture, and NAME_geometry.svg\n"
          "and prints the paths written.\n",
          {SegmentOption(),
           {"--x0", true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, "mm"}, "MM", "start point x (default 0)"},
           {"--y0", true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, "mm"}, "MM", "start point y (default 0)"},
           {"--angle0", true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, "deg"}, "DEG",
            "start direction (default 0)"},
           OutOption("write the files into DIR (made when missing)"),
           JsonOption("one JSON object: elements, a list of {name, x0_mm, y0_mm, s0_mm, w0_deg, x1_mm, y1_mm, s1_mm, "
                      "w1_deg} (entry and exit)")},
          RunGeometry,
          1};
}

}  // namespace zan::cli
