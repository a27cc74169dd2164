// Undulator as a sequence of hard-edge poles with end poles of 1/4 and 3/4 strength.
#include <cmath>

#include "optics/maps/element_maps.h"
#include "optics/maps/map_steps.h"
#include "optics/parameters/optics_integrals.h"
#include "optics/maps/undulator_poles.h"

namespace zan {

// Each factor is mapped as drift, bend and drift on st, and the radiation sums are collected
// beside the maps and scaled once at the end.
void UndulatorMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
                  const UndulatorParams& u, double length, double brho) {
  const UndulatorPoles poles = MakeUndulatorPoles(u, length, brho);
  if (poles.factors.empty()) {
    DriftMap(st, flags, length);  // fewer than two periods: no pole scheme
    return;
  }
  MisalignEntry(st, flags, mis, 0.0);
  const double lp = poles.poleLength, ld = poles.driftLength;
  const bool radiation = HasFlag(flags, kPropagateRadiationIntegrals);
  // The pole maps run without the radiation flag because this function adds the integrals itself,
  // weighted with f1, f2 and f3.
  const int poleFlags = flags & ~kPropagateRadiationIntegrals;
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
  double sumAngle = 0.0;
  const Misalignment none;
  for (const double f : poles.factors) {
    // Copied before the first drift moves st on, since the means below start from the entry of the
    // pole cell.
    const double d = st.dispersion[0], dp = st.dispersion[1];
    const Matrix5 b = st.twiss;
    const double theta = poles.peakAngle * f;

    DriftMap(st, poleFlags, ld);
    BendingParams pole;
    pole.angle = theta;
    // The edge angles keep the faces square to the undulator axis: with factors -0.25 and 0.75 the
    // second pole has edges 0.25 and 0.5 of peakAngle, together its own 0.75.
    pole.edge1 = -sumAngle;
    pole.edge2 = sumAngle + theta;
    pole.k1in = pole.k1ex = poles.fringe;
    pole.gap = u.gap;
    BendMap(st, poleFlags, none, dpp, pole, lp, 1);
    sumAngle += theta;
    DriftMap(st, poleFlags, ld);

    if (radiation) {
      const double h = f * poles.invRho;
      // Mean of D + D' s + h s^2/2 over the pole, D being taken after the drift ld.
      const double meanD = d + dp * ld + lp * (lp * h / 6.0 + dp / 2.0);
      const double meanH = MeanPoleH(d, dp, BetaX(b), AlphaX(b), GammaX(b), ld, lp, h);
      const double h3 = h * h * h;
      s1 += meanD * h;
      s2 += h * h;
      s3 += std::abs(h3);
      s4 += h3 * meanD;
      s5 += std::abs(h3) * meanH;
    }
  }
  const double lambda = u.period;
  if (radiation) {
    st.rad.i1 += lambda * u.f1 * s1 / 2.0;
    st.rad.i2 += lambda * u.f2 * s2 / 2.0;
    st.rad.i3 += lambda * u.f3 * s3 / 2.0;
    st.rad.i4 += lambda * u.f3 * s4 / 2.0;
    st.rad.i5 += lambda * u.f3 * s5 / 2.0;
  }
  MisalignExit(st, flags, mis, 0.0);
}

}  // namespace zan
