/*
 * Carries the state across one element in a fixed order. A map fills E, PassCoupledAndOrbit uses
 * it on the coupled matrix and the orbit, and AccumulateAndPropagate then multiplies it into M and
 * moves the orbit on. Thin kicks change M directly through ThinKickAccumulated and call
 * PropagateOptics themselves. Optics is computed from the start values through M, so M must be
 * current first.
 */
#include "optics/maps/map_steps.h"

#include <cmath>

#include "numerics/matrix5_ops.h"
#include "optics/maps/element_maps.h"
#include "optics/parameters/optics_integrals.h"

namespace zan {

void PassCoupledAndOrbit(OpticsState& st) {
  const Matrix5& e = st.elementMatrix;
  Matrix5& c = st.coupledTransferMatrix;
  // Rows 0..3 of E C for a block-diagonal E with a dispersion column; row 4 of C stays a unit row.
  for (int o = 0; o <= 2; o += 2) {
    const double e00 = e(o, o), e01 = e(o, o + 1), e10 = e(o + 1, o), e11 = e(o + 1, o + 1);
    const double e04 = e(o, 4), e14 = e(o + 1, 4);
    for (int col = 0; col < 5; ++col) {
      // Both old rows are read before either is written, since each new row needs both.
      const double a = c(o, col), b = c(o + 1, col), d = c(4, col);
      c(o, col) = e00 * a + e01 * b + e04 * d;
      c(o + 1, col) = e10 * a + e11 * b + e14 * d;
    }
  }
  st.orbitOut = MatVecUncoupled(e, st.orbitIn);
}

void AccumulateAndPropagate(OpticsState& st, int flags) {
  MatMulUncoupled(st.accumulatedMatrix, st.elementMatrix, st.accumulatedMatrix);
  if (HasFlag(flags, kPropagateOptics)) PropagateOptics(st, !HasFlag(flags, kPropagateWithoutPhase));
  st.orbitIn = st.orbitOut;
}

void PropagateOptics(OpticsState& st, bool withPhase) {
  TransformBeta(st.exitTwiss, st.accumulatedMatrix, st.startTwiss);
  st.exitDispersion = MatVecUncoupled(st.accumulatedMatrix, st.startDispersion);
  // Runs while twiss still holds the entry values and exitTwiss the exit ones; the copies below
  // end that.
  if (withPhase) PhaseAdvance(st);
  st.dispersion = st.exitDispersion;
  st.twiss = st.exitTwiss;
}

void PropagateDispersion(OpticsState& st) {
  st.exitDispersion = MatVecUncoupled(st.accumulatedMatrix, st.startDispersion);
  st.dispersion = st.exitDispersion;
}

void MisalignEntry(OpticsState& st, int flags, const Misalignment& mis, double angle) {
  if (HasFlag(flags, kPropagateOrbit)) {
    MisalignmentTransform(st.orbitIn, ElementSide::kEntry, mis, angle);
  }
}

void MisalignExit(OpticsState& st, int flags, const Misalignment& mis, double angle) {
  if (HasFlag(flags, kPropagateOrbit)) {
    MisalignmentTransform(st.orbitIn, ElementSide::kExit, mis, angle);
    st.orbitOut = st.orbitIn;
  }
}

// Writes only the four entries of its block, so callers start from the identity. For k = 4 and L =
// 0.5, q = 2 and phi = 1, giving 0.540, 0.421, -1.683 and 0.540, with determinant 1. The separate
// k = 0 branch avoids dividing by q = 0.
void FillFocusingBlock(Matrix5& e, int o, double k, double length) {
  if (k == 0.0) {
    e(o, o) = 1.0;
    e(o, o + 1) = length;
    e(o + 1, o) = 0.0;
    e(o + 1, o + 1) = 1.0;
    return;
  }
  const double q = std::sqrt(std::abs(k));
  const double phi = q * length;
  if (k > 0.0) {
    e(o, o) = std::cos(phi);
    e(o, o + 1) = std::sin(phi) / q;
    e(o + 1, o) = -q * std::sin(phi);
    e(o + 1, o + 1) = std::cos(phi);
  } else {
    e(o, o) = std::cosh(phi);
    e(o, o + 1) = std::sinh(phi) / q;
    e(o + 1, o) = q * std::sinh(phi);
    e(o + 1, o + 1) = std::cosh(phi);
  }
}

void ThinKickAccumulated(OpticsState& st, double gx, double gy, double r26) {
  Matrix5& m = st.accumulatedMatrix;
  // Rows 0 and 2 are read but never changed, so the update can be done in place.
  m(1, 0) += gx * m(0, 0);
  m(1, 1) += gx * m(0, 1);
  m(1, 4) += gx * m(0, 4) + r26;
  m(3, 2) += gy * m(2, 2);
  m(3, 3) += gy * m(2, 3);
}

}  // namespace zan
