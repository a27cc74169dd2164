// Global parameters of a ring or line from the accumulators of one tabulation pass over one
// period: circumference, bending angles, tunes, chromaticities, momentum compaction, damping
// partition, energy loss, natural emittance, energy spread, damping times and the vertical
// emittance limit from the photon opening angle.
#pragma once

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"

namespace zan {

struct LatticeSummary {
  bool solved = false;       // the periodic or symmetric solution (and closed orbit) succeeded
  double dp = 0.0;           // momentum deviation [%]
  double length = 0.0;       // circumference NPER s [m]
  double angle = 0.0;        // NPER sum of bending angles [deg]
  double absAngle = 0.0;     // NPER sum of their absolute values [deg]
  double chromX = 0.0, chromY = 0.0;
  double emitX = 0.0;        // natural horizontal emittance [m rad]
  double emitY = 0.0;        // vertical emittance limit [m rad]
  double energyLoss = 0.0;   // U0 [keV]
  double jx = 0.0, jy = 0.0, je = 0.0;        // damping partition numbers
  double tauX = 0.0, tauY = 0.0, tauE = 0.0;  // damping times [s]
  double alphaC = 0.0;       // momentum compaction
  double energySpread = 0.0;  // relative
  long double tuneX = 0.0L, tuneY = 0.0L;
  double i1 = 0.0, i2 = 0.0, i3 = 0.0, i4 = 0.0, i5 = 0.0;  // whole ring
  double ibeta = 0.0;        // one period [1/m2]
  double pathLength = 0.0;   // path-length difference of the orbit, whole ring [m]
};

// Radiation constants, used exactly as stated (derived values would change the last digits).
inline constexpr double kEnergyLossConstant = 1.4078e-5;    // C_gamma / (2 pi) [m / GeV^3]
inline constexpr double kEmittanceConstant = 1.4675e-6;     // C_q gamma^2 / E^2 [m / GeV^2]
inline constexpr double kVerticalEmittanceConstant = 9.076363636363636e-14;  // 13/55 C_q [m]
inline constexpr double kEnergySpreadConstant = 0.00121145;  // sqrt(C_q) gamma / E [1/GeV]

// The summary of the pass the state holds (one period), for `periods` periods at `energy`
// [GeV]; the energy-dependent quantities use E (1 + dpp) with dpp the orbit's momentum
// deviation at the end of the pass. Without bending (I2 = 0) the radiation fields are 0.
LatticeSummary ComputeLatticeSummary(const OpticsState& st, double energy, int periods);

}  // namespace zan
