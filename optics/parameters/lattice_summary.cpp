/*
 * Turns the sums gathered over one period into the figures for `periods` periods. Lengths, angles,
 * tunes and chromaticities scale with the count, while ratios of two sums, such as the damping
 * partition numbers, keep their one-period value.
 */
#include "optics/parameters/lattice_summary.h"

#include <cmath>
#include <numbers>

namespace zan {

LatticeSummary ComputeLatticeSummary(const OpticsState& st, double energy, int periods) {
  LatticeSummary r;
  const double p = periods;
  const double toDegrees = 180.0 / std::numbers::pi;
  r.pathLength = p * st.pathLength;
  r.length = p * st.s;
  r.angle = p * st.angleSum * toDegrees;
  r.absAngle = p * st.absAngleSum * toDegrees;

  const double e = energy * (1.0 + st.orbitIn[4]);
  const RadiationIntegralSums& rad = st.rad;  // one period
  if (rad.i2 != 0.0) {
    const double u = kEnergyLossConstant * p * rad.i2;  // energy loss per turn / E^4
    r.jx = 1.0 - rad.i4 / rad.i2;
    r.jy = 1.0;
    r.je = 2.0 + rad.i4 / rad.i2;
    // Both u and r.length contain the period count, so it cancels and the damping times do not
    // depend on it.
    const double tau0 = 2.0 * r.length / (kSpeedOfLight * u * e * e * e);
    r.tauX = tau0 / r.jx;
    r.tauY = tau0 / r.jy;
    r.tauE = tau0 / r.je;
    r.alphaC = rad.i1 / st.s;
    r.emitX = kEmittanceConstant * e * e * rad.i5 / (rad.i2 * r.jx);
    r.emitY = kVerticalEmittanceConstant * rad.ibeta / (rad.i2 * r.jy);
    // The factor 1e6 turns GeV into keV: e = 2 with a total I2 of 1 gives 16 * 1.4078e-5 * 1e6,
    // about 225 keV.
    r.energyLoss = e * e * e * e * u * 1e6;
    r.energySpread = kEnergySpreadConstant * e * std::sqrt(rad.i3 / (std::abs(r.je) * rad.i2));
    r.i1 = p * rad.i1;
    r.i2 = p * rad.i2;
    r.i3 = p * rad.i3;
    r.i4 = p * rad.i4;
    r.i5 = p * rad.i5;
    r.ibeta = rad.ibeta;
  }
  r.tuneX = static_cast<long double>(periods) * st.phaseX;
  r.tuneY = static_cast<long double>(periods) * st.phaseY;
  r.chromX = p * st.chromX;
  r.chromY = p * st.chromY;
  return r;
}

}  // namespace zan
