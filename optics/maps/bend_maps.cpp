// Sector bend with gradient and edges, and the combined-function magnet built from bend slices.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "optics/maps/element_maps.h"
#include "optics/maps/map_steps.h"
#include "optics/maps/principal_trajectories.h"
#include "optics/parameters/optics_integrals.h"

namespace zan {

namespace {

// Horizontal body matrix of a bend with focusing kx, including the dispersion it generates
// (column 4) with the radius rho at the momentum of the run.
void FillBendHorizontal(Matrix5& e, double kx, double rho, double length) {
  FillFocusingBlock(e, 0, kx, length);
  e(0, 4) = FocusingFunction(2, kx, length) / rho;
  e(1, 4) = e(0, 1) / rho;
}

// Body of the bend between its edges: matrix, orbit, optics, chromaticity, radiation integrals.
// Off momentum the horizontal focusing is (h^2 + k)/(1 + dpp) with h = 1/rho the curvature of the
// reference orbit: the expanded Hamiltonian about that orbit gives
// x'' = (h dpp - (h^2 + k) x)/(1 + dpp), so the geometric focusing scales like the gradient.
// (Writing it as 1/rho'^2 with rho' = rho (1 + dpp) would scale it with 1/(1 + dpp)^2 and put
// the off-momentum tunes off the chromaticity by the bends' h^2 beta_x / (4 pi).) The dispersion
// terms keep 1/rho', the bending of the off-momentum particle.
void BendBodyMap(OpticsState& st, int flags, double dpp, double angle, double k, double length) {
  const double h = angle / length;
  const double rhop = (1.0 + dpp) / h;
  const double kp = k / (1.0 + dpp);
  const double kx = h * h / (1.0 + dpp) + kp;
  const double ky = -kp;

  Matrix5& e = st.elementMatrix;
  e = Matrix5::Identity();
  FillBendHorizontal(e, kx, rhop, length);
  FillFocusingBlock(e, 2, ky, length);

  const ElementEntry entry = SaveEntry(st);
  if (HasFlag(flags, kPropagatePathLength)) {
    st.pathLength += PathLengthIntegral(st.orbitIn, k, angle / length, length);
  }
  PassCoupledAndOrbit(st);
  AddOrbitInducedDispersion(e, st.orbitIn[1] - st.orbitOut[1], kp, length);
  AccumulateAndPropagate(st, flags);

  const bool chromaticity = HasFlag(flags, kPropagateChromaticity);
  const bool radiation = HasFlag(flags, kPropagateRadiationIntegrals);
  if (!chromaticity && !radiation) return;
  const Matrix5& b = entry.twiss;
  const double jy = BetaIntegral(ky, length, BetaY(b), AlphaY(b), GammaY(b));
  if (chromaticity) {
    const double jx = BetaIntegral(kx, length, BetaX(b), AlphaX(b), GammaX(b));
    st.chromX += -kx * jx / (4.0 * std::numbers::pi);
    st.chromY += -ky * jy / (4.0 * std::numbers::pi);
  }
  if (radiation) {
    const BendBodyIntegrals body = BendBody(kx, rhop, length, entry.dispersion[0],
                                            entry.dispersion[1], BetaX(b), AlphaX(b), GammaX(b));
    const double h3 = std::abs(1.0 / (rhop * rhop * rhop));
    st.rad.i1 += body.intD / rhop;
    st.rad.i2 += length / (rhop * rhop);
    st.rad.i3 += length * h3;
    st.rad.i4 += body.intD * (1.0 / (rhop * rhop) + 2.0 * kp) / rhop;
    st.rad.i5 += body.intH * h3;
    st.rad.ibeta += jy * h3;
  }
}

}  // namespace

void BendMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
             const BendingParams& bend, double length, int orientation) {
  const double angle = bend.angle;
  if (angle == 0.0 || length == 0.0) {
    QuadrupoleMap(st, flags, mis, dpp, bend.k, length);
    return;
  }
  MisalignEntry(st, flags, mis, angle);
  const double rhop = (1.0 + dpp) * length / angle;
  if (orientation >= 1) {
    EdgeMap(st, flags, bend.k2in, bend.k1in, bend.gap, bend.edge1, rhop);
  } else {
    EdgeMap(st, flags, bend.k2ex, bend.k1ex, bend.gap, bend.edge2, rhop);
  }
  BendBodyMap(st, flags, dpp, angle, bend.k, length);
  if (orientation >= 1) {
    EdgeMap(st, flags, bend.k2ex, bend.k1ex, bend.gap, bend.edge2, rhop);
  } else {
    EdgeMap(st, flags, bend.k2in, bend.k1in, bend.gap, bend.edge1, rhop);
  }
  MisalignExit(st, flags, mis, angle);
}

void CombinedMap(OpticsState& st, int flags, const Misalignment& mis, int orientation, double dpp,
                 const CombinedParams& combined, double length) {
  const int n = std::max(1, combined.slices);
  const bool forward = orientation >= 1;
  MisalignEntry(st, flags, mis, combined.angle);

  // A slice is a bend without edges and without misalignment; the two half slices carry the
  // magnet's edges in the direction of traversal.
  BendingParams slice;
  slice.k = combined.k;
  slice.gap = combined.gap;
  const Misalignment none;
  const double kick = combined.m * length / n;

  BendingParams first = slice;
  first.angle = combined.angle / (2 * n);
  first.edge1 = forward ? combined.edge1 : combined.edge2;
  first.k1in = forward ? combined.k1in : combined.k1ex;
  BendMap(st, flags, none, dpp, first, length / (2 * n), 1);
  SextupoleOrbitKick(st, flags, dpp, kick);

  BendingParams inner = slice;
  inner.angle = combined.angle / n;
  for (int i = 1; i < n; ++i) {
    BendMap(st, flags, none, dpp, inner, length / n, 1);
    SextupoleOrbitKick(st, flags, dpp, kick);
  }

  BendingParams last = slice;
  last.angle = combined.angle / (2 * n);
  last.edge2 = forward ? combined.edge2 : combined.edge1;
  last.k1ex = forward ? combined.k1ex : combined.k1in;
  BendMap(st, flags, none, dpp, last, length / (2 * n), 1);

  MisalignExit(st, flags, mis, combined.angle);
}

}  // namespace zan
