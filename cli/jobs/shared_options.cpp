/*
 * Builds the declarations of options that more than one command uses, each with its value rule and
 * help text. A rule gives the kind of value, the least and greatest number of values, the lower
 * and upper limit, whether the lower limit itself is excluded, and the unit. SharedOptions gathers
 * those that need no text from the command into one list.
 */
#include "cli/jobs/shared_options.h"

#include "tracking/aperture/da_grid.h"

namespace zan::cli {

// The lower limit is 0 and not 1 because 0 asks for all cores.
OptionSpec ThreadsOption() {
  return {"--threads", true, {ValueKind::kWhole, 1, 1, 0.0, 1024.0}, "N",
          "threads (default 0: all cores); the result does not depend on it"};
}

OptionSpec SegmentOption() {
  return {"--segment", true, {ValueKind::kText}, "NAME", "the segment to expand (default: the last one of the file)"};
}

// The flag after the limits shuts out 0 itself; 1e300 leaves the size practically open.
OptionSpec ApertureOption() {
  return {"--aperture", true, {ValueKind::kNumber, 2, 2, 0.0, 1e300, true, "mm"}, "AX,AY",
          "global elliptical apertures instead of the elements' own"};
}

// Exponents, not cell counts: 5,4 means 33 by 17 cells. The limits come from the grid's own header
// and so follow it.
OptionSpec DaGridOption() {
  return {"--grid", true, {ValueKind::kWhole, 2, 2, kMinGridExponent, kMaxGridExponent}, "EX,EY",
          "2^E + 1 cells on the horizontal and vertical axis (default 5,4 for xy, 5,3 for xdp, 3,4 for ydp)"};
}

OptionSpec OrbitIterationsOption() {
  return {"--iterations", true, {ValueKind::kWhole, 1, 1, 1.0, 1000.0}, "N",
          "presses of \"correct\" (default 1)"};
}

// One or two values pass; ReadCorrectionOptions applies a single one to both planes.
OptionSpec SingularValuesOption() {
  return {"--singular-values", true, {ValueKind::kWhole, 1, 2, 1.0, 1e6}, "NX[,NY]",
          "singular values kept per plane (default: all)"};
}

OptionSpec OrbitCutOption() {
  return {"--cut", true, {ValueKind::kNumber, 1, 1, 1.0, 1e300, false, "rms"}, "C",
          "cut of the Gaussian errors (default 2)"};
}

OptionSpec JsonOption(const std::string& what) { return {"--json", false, {}, "", what}; }

OptionSpec OutOption(const std::string& what) { return {"--out", true, {ValueKind::kText}, "DIR", what}; }

OptionSpec MomentumRangeOption() {
  return {"--range", true, {ValueKind::kNumber, 1, 1, 0.0, 100.0, true, "%"}, "PERCENT", "half range of dp/p (default 3)"};
}

// N steps give N + 1 points, so 0 is allowed and means a single point.
OptionSpec MomentumStepsOption() {
  return {"--steps", true, {ValueKind::kWhole, 1, 1, 0.0, 100000.0}, "N", "number of steps (default 50, giving 51 points)"};
}

// JsonOption and OutOption are not in the list, as their help text depends on the command. A new
// shared option must be added here to be found by name.
std::vector<OptionSpec> SharedOptions() {
  return {ThreadsOption(),         SegmentOption(),        ApertureOption(),      DaGridOption(),
          OrbitIterationsOption(), SingularValuesOption(), OrbitCutOption(),      MomentumRangeOption(),
          MomentumStepsOption()};
}

}  // namespace zan::cli
