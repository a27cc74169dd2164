#include "cli/jobs/shared_options.h"

#include "tracking/aperture/da_grid.h"

namespace zan::cli {

OptionSpec ThreadsOption() { return {"--threads", true, {ValueKind::kWhole, 1, 1, 0.0, 1024.0}}; }

OptionSpec SegmentOption() { return {"--segment", true, {ValueKind::kText}}; }

OptionSpec ApertureOption() { return {"--aperture", true, {ValueKind::kNumber, 2, 2, 0.0, 1e300, true, "mm"}}; }

OptionSpec DaGridOption() {
  return {"--grid", true, {ValueKind::kWhole, 2, 2, kMinGridExponent, kMaxGridExponent}};
}

OptionSpec OrbitIterationsOption() { return {"--iterations", true, {ValueKind::kWhole, 1, 1, 1.0, 1000.0}}; }

OptionSpec SingularValuesOption() { return {"--singular-values", true, {ValueKind::kWhole, 1, 2, 1.0, 1e6}}; }

OptionSpec OrbitCutOption() { return {"--cut", true, {ValueKind::kNumber, 1, 1, 1.0, 1e300, false, "rms"}}; }

OptionSpec MomentumRangeOption() { return {"--range", true, {ValueKind::kNumber, 1, 1, 0.0, 100.0, true, "%"}}; }

OptionSpec MomentumStepsOption() { return {"--steps", true, {ValueKind::kWhole, 1, 1, 0.0, 100000.0}}; }

std::vector<OptionSpec> SharedOptions() {
  return {ThreadsOption(),         SegmentOption(),        ApertureOption(),      DaGridOption(),
          OrbitIterationsOption(), SingularValuesOption(), OrbitCutOption(),      MomentumRangeOption(),
          MomentumStepsOption()};
}

}  // namespace zan::cli
