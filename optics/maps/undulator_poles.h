// The pole scheme of an undulator: hard-edge poles of length lp between drifts of length ld,
// with strengths -1/4, 3/4, (-1, 1) ..., -3/4, 1/4 of the peak so that the angles sum to zero.
// Shared by the undulator map and the fine sampling.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

struct UndulatorPoles {
  std::vector<double> factors;  // empty: fewer than two periods, the undulator is a drift
  double poleLength = 0.0;      // lp = lambda F1 / 2
  double driftLength = 0.0;     // ld = lambda (1 - F1) / 4, on either side of a pole
  double invRho = 0.0;          // peak curvature Bmax / (B rho) [1/m]
  double peakAngle = 0.0;       // lp / rho
  double fringe = 0.0;          // K1 of a pole edge: lambda (F1 - F2) / (4 gap); 0 without gap
};

// More periods than any real device has; a longer pole scheme only makes every pass slower
// (each period is mapped pole by pole), so the count is clamped to this.
inline constexpr double kMaxUndulatorPeriods = 10000.0;

// Periods w = L / lambda rounded to the nearest integer (ties to even), at most
// kMaxUndulatorPeriods; w < 2 has no poles.
UndulatorPoles MakeUndulatorPoles(const UndulatorParams& u, double length, double brho);

}  // namespace zan
