/*
 * Derives start values from a transfer matrix by requiring that the optics repeat after it, or
 * that the slopes vanish at both of its ends. Each plane is solved from its own 2x2 block plus the
 * dispersion column, so coupling terms are ignored. Results go straight into the model's initial
 * and final values, and a false return can leave some of them updated, so callers that need the
 * old values must save them first.
 */
#include "optics/solution/periodic_solution.h"

#include <cmath>

namespace zan {

namespace {

// Periodic beta and alpha of one plane (o = 0 or 2); false when unstable.
bool PeriodicPlane(const Matrix5& m, int o, double& beta, double& alpha) {
  const double m00 = m(o, o), m01 = m(o, o + 1), m10 = m(o + 1, o), m11 = m(o + 1, o + 1);
  // With determinant 1 this equals 4 - (m00 + m11)^2. For m00 = m11 = 0, m01 = 2, m10 = -0.5 it
  // gives w = 4, beta = 2 and alpha = 0.
  const double w = 2.0 - m00 * m00 - m11 * m11 - 2.0 * m10 * m01;  // 4 sin^2 mu
  // The negated comparison also rejects a NaN, which w <= 0 would let through.
  if (!(w > 0.0) || m01 == 0.0) return false;
  beta = 2.0 * std::abs(m01) / std::sqrt(w);
  alpha = (m00 - m11) * beta / (2.0 * m01);
  return true;
}

// Periodic dispersion (d, dp) of one plane: the fixed point of D = M D + m(., 4).
bool PeriodicDispersion(const Matrix5& m, int o, double& d, double& dp) {
  const double m00 = m(o, o), m01 = m(o, o + 1), m10 = m(o + 1, o), m11 = m(o + 1, o + 1);
  const double m04 = m(o, 4), m14 = m(o + 1, 4);
  // For determinant 1, q is det(I - M) of the plane. m00 = 1 is refused as well, since d is
  // obtained by dividing by 1 - m00. With m00 = m11 = 0, m01 = 2, m10 = -0.5, m04 = 1 and m14 = 0:
  // q = 2, dp = -0.25, d = 0.5.
  const double q = 2.0 - m00 - m11;
  const double r = 1.0 - m00;
  if (q * r == 0.0) return false;
  dp = (m10 * m04 + (1.0 - m00) * m14) / q;
  d = (m04 + m01 * dp) / (1.0 - m00);
  return std::isfinite(d) && std::isfinite(dp);  // a matrix from a lost pass is no solution
}

}  // namespace

bool PeriodicSolution(LatticeModel& model, const Matrix5& m) {
  OpticalFunctions& io = model.glob.initialOptics;
  bool ok = true;
  double beta = 0.0, alpha = 0.0;
  if (PeriodicPlane(m, 0, beta, alpha)) {
    io.initial.betax = io.final.betax = beta;
    io.initial.alphax = io.final.alphax = alpha;
  } else {
    ok = false;
  }
  if (PeriodicPlane(m, 2, beta, alpha)) {
    io.initial.betay = io.final.betay = beta;
    io.initial.alphay = io.final.alphay = alpha;
  } else {
    ok = false;
  }
  double d = 0.0, dp = 0.0;
  if (PeriodicDispersion(m, 0, d, dp)) {
    io.initial.etax = d;
    io.initial.etaxp = dp;
  } else {
    ok = false;
  }
  if (PeriodicDispersion(m, 2, d, dp)) {
    io.initial.etay = d;
    io.initial.etayp = dp;
  } else {
    ok = false;
  }
  // Runs after a failure too: an unsolved dispersion passes its old initial value on to the final
  // one.
  io.final.etax = io.initial.etax;
  io.final.etaxp = io.initial.etaxp;
  io.final.etay = io.initial.etay;
  io.final.etayp = io.initial.etayp;
  io.orbitFinal = io.orbitInitial;
  model.flags.periodicFound = ok;
  return ok;
}

bool SymmetricSolution(LatticeModel& model, const Matrix5& m) {
  // These products are divisors below, so the test has to precede the first write.
  if (m(0, 0) * m(1, 0) == 0.0 || m(2, 2) * m(3, 2) == 0.0) return false;
  for (const double x : m.a) {
    if (!std::isfinite(x)) return false;  // a matrix from a lost pass is no solution
  }
  OpticalFunctions& io = model.glob.initialOptics;
  bool ok = true;
  for (int o = 0; o <= 2; o += 2) {
    const double m00 = m(o, o), m01 = m(o, o + 1), m10 = m(o + 1, o), m11 = m(o + 1, o + 1);
    // Follows from alpha = 0 at both ends. For m00 = 0.5, m01 = 1, m10 = -0.5, m11 = 1 it gives v
    // = 4, so beta is 2 at the start and 2 * 0.5 / 1 = 1 at the end. Determinant 1 makes m00 / m11
    // positive whenever v is.
    const double v = -m11 * m01 / (m00 * m10);  // beta^2 at the symmetry point
    double& betaIn = o == 0 ? io.initial.betax : io.initial.betay;
    double& alphaIn = o == 0 ? io.initial.alphax : io.initial.alphay;
    double& betaOut = o == 0 ? io.final.betax : io.final.betay;
    double& alphaOut = o == 0 ? io.final.alphax : io.final.alphay;
    if (v > 0.0 && m11 != 0.0) {
      betaIn = std::sqrt(v);
      alphaIn = 0.0;
      betaOut = betaIn * m00 / m11;
      alphaOut = 0.0;
    } else {
      ok = false;
    }
  }
  // Solves m10 D + m14 = 0, the condition that the dispersion slope vanishes at the end. It is
  // written even if a plane had no beta.
  io.initial.etax = -m(1, 4) / m(1, 0);
  io.initial.etaxp = 0.0;
  io.final.etax = m(0, 0) * io.initial.etax + m(0, 4);
  io.final.etaxp = 0.0;
  io.initial.etay = -m(3, 4) / m(3, 2);
  io.initial.etayp = 0.0;
  io.final.etay = m(2, 2) * io.initial.etay + m(2, 4);
  io.final.etayp = 0.0;
  return ok;
}

}  // namespace zan
