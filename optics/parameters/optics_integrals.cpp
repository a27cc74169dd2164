#include "optics/parameters/optics_integrals.h"

#include <cmath>
#include <numbers>

#include "numerics/special_functions.h"
#include "optics/maps/principal_trajectories.h"

namespace zan {

namespace {

// Principal trajectories of a plane with constant focusing K over length L and the integrals
// of their products, continuous in K down to straight motion (K = 0).
struct PlaneIntegrals {
  double c = 1.0, s = 0.0;       // C(L), S(L)
  double intC = 0.0, intS = 0.0;  // integrals of C and S
  double intOneMinusCOverK = 0.0;  // integral of (1 - C)/K
  double intC2 = 0.0, intS2 = 0.0, intSC = 0.0;
};

PlaneIntegrals Plane(double k, double length) {
  const PrincipalTrajectories t = Principal(k, length);
  PlaneIntegrals p;
  p.c = t.c;
  p.s = t.s;
  p.intC = t.s;
  p.intS = t.oneMinusCOverK;
  p.intOneMinusCOverK = t.lMinusSOverK;
  p.intC2 = t.intC2;
  p.intS2 = t.intS2;
  p.intSC = t.intSC;
  return p;
}

}  // namespace

double BetaIntegral(double k, double length, double beta0, double alpha0, double gamma0) {
  // beta(s) = beta0 C^2 - 2 alpha0 S C + gamma0 S^2.
  const PrincipalTrajectories t = Principal(k, length);
  return beta0 * t.intC2 - 2.0 * alpha0 * t.intSC + gamma0 * t.intS2;
}

BendBodyIntegrals BendBody(double kx, double rho, double length, double d0, double dp0,
                           double beta0, double alpha0, double gamma0) {
  // D(s) = d0 C + dp0 S + F/rho with F = (1 - C)/K. Transported back to the entry with the
  // inverse of the body matrix, (D, D') becomes (d0 - F/rho, dp0 + S/rho), so H(s) is the
  // entry Twiss form of that vector and its integral needs only the integrals of F, S, F^2,
  // F S = (F^2/2)' and S^2.
  const PrincipalTrajectories t = Principal(kx, length);
  const double l = length;
  const double f = t.oneMinusCOverK, intF = t.lMinusSOverK;
  BendBodyIntegrals r;
  r.intD = d0 * t.s + dp0 * f + intF / rho;
  r.intH = gamma0 * (d0 * d0 * l - 2.0 * d0 * intF / rho + t.intF2 / (rho * rho)) +
           2.0 * alpha0 * (d0 * dp0 * l + d0 * f / rho - dp0 * intF / rho - f * f / (2.0 * rho * rho)) +
           beta0 * (dp0 * dp0 * l + 2.0 * dp0 * f / rho + t.intS2 / (rho * rho));
  return r;
}

double PathLengthIntegral(const Vector5& entryOrbit, double k, double h, double length) {
  const double x0 = entryOrbit[0], xp0 = entryOrbit[1];
  const double y0 = entryOrbit[2], yp0 = entryOrbit[3];
  const double delta = entryOrbit[4];
  const double scaled = 1.0 / (1.0 + delta);
  const double kx = h * h * scaled * scaled + k * scaled;
  const double ky = -k * scaled;

  // Horizontal: x' = a S + x0' C with a = delta h - Kx x0.
  const PlaneIntegrals px = Plane(kx, length);
  const double a = delta * h - kx * x0;
  const double intX = x0 * px.intC + xp0 * px.intS + delta * h * px.intOneMinusCOverK;
  const double intXp2 = a * a * px.intS2 + 2.0 * a * xp0 * px.intSC + xp0 * xp0 * px.intC2;

  // Vertical: y' = -Ky y0 S + y0' C.
  const PlaneIntegrals py = Plane(ky, length);
  const double b = -ky * y0;
  const double intYp2 = b * b * py.intS2 + 2.0 * b * yp0 * py.intSC + yp0 * yp0 * py.intC2;

  return h * intX + 0.5 * (intXp2 + intYp2);
}

double MeanPoleH(double d, double dp, double beta, double alpha, double gamma, double ld,
                 double lp, double h) {
  // H is invariant in the drift. Inside the pole D = D1 + D1' s + h s^2/2; the curvature
  // term, carried back to the pole entry (drift transport), is the vector (-h s^2/2, h s),
  // whose bilinear form with (D1, D1') and quadratic form are averaged over the pole.
  const double h0 = gamma * d * d + 2.0 * alpha * d * dp + beta * dp * dp;
  const double d1 = d + dp * ld;
  const double alpha1 = alpha - gamma * ld;
  const double beta1 = beta - 2.0 * alpha * ld + gamma * ld * ld;
  const double l2 = lp * lp, l3 = l2 * lp, l4 = l3 * lp;
  const double cross = 2.0 * h *
                       (-gamma * d1 * l2 / 6.0 + alpha1 * d1 * lp / 2.0 - alpha1 * dp * l2 / 6.0 +
                        beta1 * dp * lp / 2.0);
  const double own = h * h * (gamma * l4 / 20.0 - alpha1 * l3 / 4.0 + beta1 * l2 / 3.0);
  return h0 + cross + own;
}

void OrbitBendIntegrals(RadiationIntegralSums& rad, const OrbitBendArgs& a) {
  if (std::abs(a.length) <= 0.001) return;
  const double h = -(a.exitOrbit[1] - a.entryOrbit[1]) / a.length;
  if (h == 0.0) return;
  const double intD = a.length * (a.entryDispersion[0] + a.exitDispersion[0]) / 2.0;
  const double hIn = CurlyH(a.entryTwiss, a.entryDispersion[0], a.entryDispersion[1]);
  const double hOut = CurlyH(a.exitTwiss, a.exitDispersion[0], a.exitDispersion[1]);
  const double h3 = std::abs(h * h * h);
  rad.i1 += h * intD;
  rad.i2 += h * h * a.length;
  rad.i3 += h3 * a.length;
  rad.i4 += h * intD * (h * h + 2.0 * a.k);
  rad.i5 += h3 * a.length * (hIn + hOut) / 2.0;
  rad.ibeta += h3 * a.length * (BetaY(a.entryTwiss) + BetaY(a.exitTwiss)) / 2.0;
}

namespace {

// Phase advance [2 pi] of one plane (o = 0 horizontal, 2 vertical): the sine from E(o,o+1),
// the sign of the cosine from the trace-like combination, folded into (-1/2, 1/2].
long double PlanePhase(const Matrix5& e, const Matrix5& entry, const Matrix5& exit, int o) {
  const double beta0 = entry(o, o), beta1 = exit(o, o);
  const double alpha0 = -entry(o, o + 1), alpha1 = -exit(o, o + 1);
  const double r12 = e(o, o + 1);
  double mu = ArcSin(r12 / std::sqrt(beta0 * beta1)) / (2.0 * std::numbers::pi);
  const double c = e(o, o) + e(o + 1, o + 1) + (alpha1 / beta1 - alpha0 / beta0) * r12;
  if (c < 0.0) mu = mu > 0.0 ? 0.5 - mu : -0.5 - mu;
  return mu;
}

}  // namespace

void PhaseAdvance(OpticsState& st) {
  st.phaseX += PlanePhase(st.elementMatrix, st.twiss, st.exitTwiss, 0);
  st.phaseY += PlanePhase(st.elementMatrix, st.twiss, st.exitTwiss, 2);
}

void AddOrbitInducedDispersion(Matrix5& e, double delta, double k, double length) {
  if (delta == 0.0 || length == 0.0) return;  // no kick, or a thin element (E = identity)
  const PrincipalTrajectories t = Principal(k, length);
  e(0, 4) += delta * t.oneMinusCOverK / length;
  e(1, 4) += delta * t.s / length;
}

}  // namespace zan
