#include "optics/maps/principal_trajectories.h"

#include <cmath>

namespace zan {
namespace {

// Below this |K| L^2 the power series of f_2 and f_3 is summed: their closed forms lose about
// log10(1/|K L^2|) digits by cancellation (at most 6 above the limit), the series converges
// within a few terms. Above it, and for C and S at every K other than 0, the closed forms are
// kept, so that ordinary magnets have the trigonometric matrices to the last bit (tracking near
// a resonance band notices a change of one bit).
constexpr double kSeriesLimit = 1e-6;
// The integral of ((1 - C)/K)^2 cancels to order (K L^2)^2: its series is used further up.
constexpr double kSquaredSeriesLimit = 0.1;
constexpr int kMaxTerms = 40;

double Factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Sum of (-K)^m L^(2m+j) / (2m+j)! until the terms no longer change the sum.
double Series(int j, double k, double l) {
  double term = std::pow(l, j) / Factorial(j);
  double sum = term;
  for (int m = 1; m < kMaxTerms; ++m) {
    term *= -k * l * l / ((2 * m + j - 1) * (2 * m + j));
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

// Integral of ((1 - C)/K)^2 = (3/2 - 2 C + cos(2 q s)/2)/K^2 from 0 to L as a series: the
// terms of order 0 and 1 in K s^2 cancel, the term n >= 2 is (-K)^(n-2) s^(2n) (4^n/2 - 2)/(2n)!.
double SquaredF2Series(double k, double l) {
  double sum = 0.0;
  double power = std::pow(l, 5);  // (-K)^(n-2) L^(2n+1) for n = 2
  double four = 16.0;             // 4^n
  for (int n = 2; n < kMaxTerms; ++n) {
    const double term = power * (four / 2.0 - 2.0) / (Factorial(2 * n) * (2 * n + 1));
    const double next = sum + term;
    if (next == sum && n > 2) break;
    sum = next;
    power *= -k * l * l;
    four *= 4.0;
  }
  return sum;
}

}  // namespace

double FocusingFunction(int j, double k, double length) {
  const double l = length;
  if (k == 0.0 || (j >= 2 && std::abs(k) * l * l < kSeriesLimit)) return Series(j, k, l);
  const double q = std::sqrt(std::abs(k));
  const double phi = q * l;
  const double c = k > 0.0 ? std::cos(phi) : std::cosh(phi);
  const double s = (k > 0.0 ? std::sin(phi) : std::sinh(phi)) / q;
  switch (j) {
    case 0: return c;
    case 1: return s;
    case 2: return (1.0 - c) / k;
    default: return (l - s) / k;
  }
}

PrincipalTrajectories Principal(double k, double length) {
  const double l = length;
  PrincipalTrajectories p;
  p.c = FocusingFunction(0, k, l);
  p.s = FocusingFunction(1, k, l);
  p.oneMinusCOverK = FocusingFunction(2, k, l);
  p.lMinusSOverK = FocusingFunction(3, k, l);
  p.intC2 = (l + p.s * p.c) / 2.0;
  p.intSC = p.s * p.s / 2.0;
  // S^2 = (1 - cos(2 q s))/(2K) = 2 f_2(s) at focusing 4K, so its integral is 2 f_3 at 4K.
  p.intS2 = 2.0 * FocusingFunction(3, 4.0 * k, l);
  if (std::abs(k) * l * l < kSquaredSeriesLimit) {
    p.intF2 = SquaredF2Series(k, l);
  } else {
    // The integral of cos(2 q s) (cosh when defocusing) is sin(2 q L)/(2 q) (sinh).
    const double q = std::sqrt(std::abs(k));
    const double intCos2 = (k > 0.0 ? std::sin(2.0 * q * l) : std::sinh(2.0 * q * l)) / (2.0 * q);
    p.intF2 = (1.5 * l - 2.0 * p.s + intCos2 / 2.0) / (k * k);
  }
  return p;
}

}  // namespace zan
