// Quadrupole and solenoid.
#include <cmath>
#include <numbers>

#include "numerics/matrix5_ops.h"
#include "optics/maps/element_maps.h"
#include "optics/maps/map_steps.h"
#include "optics/parameters/optics_integrals.h"

namespace zan {

void QuadrupoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double k,
                   double length) {
  // The body works in the element's frame, so the entry transform comes before anything reads
  // orbitIn, and the exit transform comes last.
  MisalignEntry(st, flags, mis, 0.0);
  if (k == 0.0) {
    DriftMap(st, flags, length);
  } else {
    // The same field bends a stiffer particle less: k = 1.2 at dpp = 0.2 acts as kp = 1.0.
    const double kp = k / (1.0 + dpp);
    Matrix5& e = st.elementMatrix;
    e = Matrix5::Identity();
    FillFocusingBlock(e, 0, kp, length);
    FillFocusingBlock(e, 2, -kp, length);
    // Entry values must be copied here: AccumulateAndPropagate overwrites orbitIn and, with optics
    // on, twiss and dispersion, while the integrals below start from the entry.
    const ElementEntry entry = SaveEntry(st);
    if (HasFlag(flags, kPropagatePathLength)) {
      st.pathLength += PathLengthIntegral(st.orbitIn, k, 0.0, length);
    }
    PassCoupledAndOrbit(st);
    // Has to sit between its neighbours: it needs orbitOut from the orbit pass, and the difference
    // orbitIn - orbitOut is lost once AccumulateAndPropagate has copied one to the other and
    // multiplied E into M.
    AddOrbitInducedDispersion(e, st.orbitIn[1] - st.orbitOut[1], kp, length);
    AccumulateAndPropagate(st, flags);
    if (HasFlag(flags, kPropagateChromaticity)) {
      const Matrix5& b = entry.twiss;
      const double jx = BetaIntegral(kp, length, BetaX(b), AlphaX(b), GammaX(b));
      const double jy = BetaIntegral(-kp, length, BetaY(b), AlphaY(b), GammaY(b));
      st.chromX += -kp * jx / (4.0 * std::numbers::pi);
      st.chromY += kp * jy / (4.0 * std::numbers::pi);
    }
    // Both flags are required because the exit dispersion and Twiss passed here are only brought
    // up to date when optics is propagated. By now st.orbitIn holds the exit orbit, still in the
    // element's frame.
    if (HasFlag(flags, kPropagateOptics) && HasFlag(flags, kPropagateRadiationIntegrals)) {
      OrbitBendIntegrals(st.rad, {entry.orbit, st.orbitIn, entry.dispersion, st.dispersion,
                                     entry.twiss, st.twiss, kp, length});
    }
  }
  MisalignExit(st, flags, mis, 0.0);
}

void SolenoidMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double ks,
                 double length) {
  MisalignEntry(st, flags, mis, 0.0);
  if (ks == 0.0) {
    DriftMap(st, flags, length);
  } else {
    // A solenoid focuses both planes whatever the sign of its field: use |K| throughout.
    const double kf = std::abs(ks) / ((1.0 + dpp) * (1.0 + dpp));
    // Example: ks = -0.0484 at dpp = 0.1 gives kf = 0.0484 / 1.21 = 0.04, and over 2 m theta = 0.2
    // * 2 = 0.4 rad.
    const double theta = std::sqrt(kf) * length;
    Matrix5& e = st.elementMatrix;
    e = Matrix5::Identity();
    FillFocusingBlock(e, 0, kf, length);
    FillFocusingBlock(e, 2, kf, length);
    const ElementEntry entry = SaveEntry(st);
    PassCoupledAndOrbit(st);
    Matrix5 rotation = Matrix5::Identity();
    const double cs = std::cos(theta), sn = std::sin(theta);
    rotation(0, 0) = rotation(1, 1) = rotation(2, 2) = rotation(3, 3) = cs;
    rotation(0, 2) = rotation(1, 3) = sn;
    rotation(2, 0) = rotation(3, 1) = -sn;
    // Applied after PassCoupledAndOrbit, so C becomes R E C. The rotation mixes x with y and x'
    // with y', which needs the full product; M, orbit and optics see only E.
    st.coupledTransferMatrix = Multiply(rotation, st.coupledTransferMatrix);
    AccumulateAndPropagate(st, flags);
    if (HasFlag(flags, kPropagateChromaticity)) {
      const Matrix5& b = entry.twiss;
      const double jx = BetaIntegral(kf, length, BetaX(b), AlphaX(b), GammaX(b));
      const double jy = BetaIntegral(kf, length, BetaY(b), AlphaY(b), GammaY(b));
      // The divisor is 2 pi, not the quadrupole's 4 pi, because kf falls with (1 + dpp)^2 and so
      // changes twice as fast with momentum.
      st.chromX += -kf * jx / (2.0 * std::numbers::pi);
      st.chromY += -kf * jy / (2.0 * std::numbers::pi);
    }
  }
  MisalignExit(st, flags, mis, 0.0);
}

}  // namespace zan
