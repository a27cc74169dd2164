// Drift, thin lens, bend edge, correctors and the photon-beam record.
#include <cmath>
#include <numbers>

#include "optics/maps/element_maps.h"
#include "optics/maps/map_steps.h"

namespace zan {

void DriftMap(OpticsState& st, int flags, double length) {
  const double l = length;
  Matrix5& e = st.elementMatrix;
  e = Matrix5::Identity();
  e(0, 1) = l;
  e(2, 3) = l;
  const double xp = st.orbitIn[1], yp = st.orbitIn[3];
  // Second-order lengthening from the entrance slopes, which a drift does not change: a slope of
  // 0.001 over 2 m adds 0.000001 m.
  if (HasFlag(flags, kPropagatePathLength)) st.pathLength += (xp * xp + yp * yp) * l / 2.0;

  // E acts by row operations: row 0 += L row 1, row 2 += L row 3.
  Matrix5& c = st.coupledTransferMatrix;
  // Rows 1 and 3 are only read, so the product can be formed in place without a copy.
  for (int col = 0; col < 5; ++col) {
    c(0, col) += l * c(1, col);
    c(2, col) += l * c(3, col);
  }
  st.orbitOut = st.orbitIn;
  st.orbitOut[0] += l * xp;
  st.orbitOut[2] += l * yp;
  Matrix5& m = st.accumulatedMatrix;
  // The accumulated matrix is uncoupled: only the two blocks and the dispersion column are
  // updated.
  m(0, 0) += l * m(1, 0);
  m(0, 1) += l * m(1, 1);
  m(0, 4) += l * m(1, 4);
  m(2, 2) += l * m(3, 2);
  m(2, 3) += l * m(3, 3);
  // The flag is negative, the argument positive, hence the inversion. The call follows the matrix
  // and orbit updates, and only afterwards does the exit orbit become the next entrance orbit.
  if (HasFlag(flags, kPropagateOptics)) PropagateOptics(st, !HasFlag(flags, kPropagateWithoutPhase));
  st.orbitIn = st.orbitOut;
}

// A lens of zero length changes slopes and leaves positions alone, so path length is untouched and
// the optics are propagated without phase. The r26 term sits in column 4, the momentum deviation
// of the five-component vector.
void ThinLensMap(OpticsState& st, int flags, double r21, double r43, double r26) {
  Matrix5& e = st.elementMatrix;
  e = Matrix5::Identity();
  e(1, 0) = r21;
  e(3, 2) = r43;
  e(1, 4) = r26;
  Matrix5& c = st.coupledTransferMatrix;
  for (int col = 0; col < 5; ++col) {
    c(1, col) += r21 * c(0, col) + r26 * c(4, col);
    c(3, col) += r43 * c(2, col);
  }
  st.orbitOut = st.orbitIn;
  // Reads orbitIn, not the partly updated orbitOut. With r21 = -0.5 an offset of 0.002 changes the
  // slope by -0.001.
  st.orbitOut[1] += r21 * st.orbitIn[0] + r26 * st.orbitIn[4];
  st.orbitOut[3] += r43 * st.orbitIn[2];
  ThinKickAccumulated(st, r21, r43, r26);
  if (HasFlag(flags, kPropagateOptics)) PropagateOptics(st, false);
  st.orbitIn = st.orbitOut;
}

// Treats a bend's edge as a thin lens of opposite sign in the two planes. Needs a non-zero rho,
// and an edge angle whose cosine is not zero.
void EdgeMap(OpticsState& st, int flags, double k2, double k1, double gap, double edge,
             double rho) {
  const double r21 = std::tan(edge) / rho;
  double r43 = -r21;
  if (k1 != 0.0) {
    const double g = gap / rho;
    const double sn = std::sin(edge);
    // The finite gap weakens the vertical effect by reducing the angle. With k1 = 0.5, k2 = 0, gap
    // 0.05, rho 5 and edge 0.1, psi is about 0.0051 and r43 goes from -0.0201 to -0.0190.
    const double psi =
        k1 * g * (1.0 + sn * sn) / std::cos(edge) * (1.0 - k1 * k2 * g * std::tan(edge));
    r43 = -std::tan(edge - psi) / rho;
  }
  ThinLensMap(st, flags, r21, r43, 0.0);
  if (HasFlag(flags, kPropagateChromaticity)) {
    // A thin lens does not change beta, so it can be read after the map.
    st.chromX += BetaX(st.twiss) * r21 / (4.0 * std::numbers::pi);
    st.chromY += BetaY(st.twiss) * r43 / (4.0 * std::numbers::pi);
  }
  if (HasFlag(flags, kPropagateRadiationIntegrals)) {
    st.rad.i4 -= st.dispersion[0] * std::tan(edge) / (rho * rho);
  }
}

void HCorrectorKick(OpticsState& st, int flags, double dpp, double kick) {
  // Without the orbit flag the corrector does nothing at all, even when optics are requested.
  if (!HasFlag(flags, kPropagateOrbit)) return;
  // A particle of higher momentum is bent less: a kick of 0.001 at dpp = 0.01 becomes about
  // 0.00099.
  const double k = kick / (1.0 + dpp);
  st.orbitOut = st.orbitIn;
  st.orbitOut[1] += k;
  st.orbitIn = st.orbitOut;
  st.accumulatedMatrix(1, 4) -= k;  // chromatic part of the kick
  if (HasFlag(flags, kPropagateOptics)) PropagateDispersion(st);
}

// Changes the orbit only; unlike the horizontal kick it touches neither the accumulated matrix nor
// the dispersion.
void VCorrectorKick(OpticsState& st, int flags, double dpp, double kick) {
  if (!HasFlag(flags, kPropagateOrbit)) return;
  st.orbitOut = st.orbitIn;
  st.orbitOut[3] += kick / (1.0 + dpp);
  st.orbitIn = st.orbitOut;
}

void PhotonBeamRecord(OpticsState& st, int flags, std::string_view name, int snap) {
  // Once the table is full, further records are dropped silently.
  if (snap == 1 && HasFlag(flags, kPropagateOptics) &&
      static_cast<int>(st.photonBeamTable.size()) < kMaxPhotonBeams) {
    st.photonBeamTable.push_back({std::string(name.substr(0, kMaxNameLength)), BetaX(st.exitTwiss),
                              BetaY(st.exitTwiss), st.exitDispersion[0]});
  }
  // Done whether or not a record was made: the exit values become the entrance values of the next
  // element.
  st.twiss = st.exitTwiss;
  st.dispersion = st.exitDispersion;
  st.orbitIn = st.orbitOut;
}

}  // namespace zan
