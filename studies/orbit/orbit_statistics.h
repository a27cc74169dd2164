// Mean, rms and largest absolute value of the orbit deviation at the monitors, of the orbit
// along the whole lattice (length-weighted) or of the corrector kicks, per plane.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/optics_table.h"
#include "studies/orbit/orbit_devices.h"

namespace zan {

enum class OrbitStatisticsMode { kBpm = 0, kAll = 1, kCorrectors = 2 };

struct PlaneStatistics {
  double mean = 0.0, rms = 0.0, max = 0.0;  // [m] or [rad]
};

struct OrbitStatistics {
  std::array<PlaneStatistics, 2> plane;  // x, y
  double TotalRms() const { return std::hypot(plane[0].rms, plane[1].rms); }
};

// rms = sqrt(|<v^2> - <v>^2|).
// kBpm: v = orbit - reference at the used monitors, sums divided by the number of all monitors;
// kAll: the orbit at every position weighted by the length since the previous one, divided by
// the total length; kCorrectors: kicks of the used correctors, divided by the number of all
// correctors of the plane. `rows` is the orbit column of the last orbit run.
OrbitStatistics ComputeOrbitStatistics(OrbitStatisticsMode mode, const LatticeModel& model,
                                       const OrbitDevices& devices, const std::vector<OpticsRow>& rows);

}  // namespace zan
