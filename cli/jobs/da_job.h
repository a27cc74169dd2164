// The dynamic-aperture run of `zan da` as its options describe it, shared with the commands
// that compute the same aperture as one of their results (`zan moga`).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "tracking/aperture/da_grid.h"
#include "tracking/aperture/da_study.h"

namespace zan::cli {

struct PlaneName {
  DaPlane plane;
  const char* option;  // --plane value and JSON "plane"
  const char* suffix;  // of the picture and table files
};
inline constexpr PlaneName kPlanes[] = {{DaPlane::kXY, "xy", "xy"}, {DaPlane::kXDpp, "xdp", "xp"}, {DaPlane::kDppY, "ydp", "py"}};

inline const PlaneName& NameOf(DaPlane plane) { return kPlanes[static_cast<int>(plane)]; }

// The JSON names of the cell centres of one axis: in the window's unit and named with it
// ("x_mm", "dpp_percent"), and in SI beside it ("x" [m], "dpp" [fraction]).
struct DaAxisKeys {
  const char* windowKey;
  const char* siKey;
  double toSi;  // SI value = window value * toSi
};
DaAxisKeys AxisKeys(DaPlane plane, bool horizontal);

// The JSON name of the surviving area in the plane's window units: "area_mm2" in the x-y plane,
// "area_mm_percent" in the planes with dp/p.
const char* AreaKey(DaPlane plane);

// The cell centres along one axis, in the plane's window units (mm or %) times `scale`.
std::vector<double> AxisCentres(const DaGrid& grid, bool horizontal, double scale = 1.0);

// The run as the options ask; an explicit grid when --x-range, --y-range and --cells are given.
struct DaJob {
  DaSettings settings;
  std::optional<DaGrid> grid;
  int threads = 0;
};

// Reads --plane (or takes `plane` when given: the command fixes it), --turns, --dpp, --range,
// --threads, --grid, --aperture, --no-element-apertures and the explicit grid; nothing with
// `error` set on a bad value.
std::optional<DaJob> ParseDaJob(const ParsedArgs& args, std::string& error, std::optional<DaPlane> plane = {});

}  // namespace zan::cli
