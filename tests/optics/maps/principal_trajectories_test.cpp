// The principal trajectories and their integrals against numerical integration of forms free
// of cancellation, from strong focusing down to K = 0, on both sides of the point where the
// power series takes over from the closed forms.
#include "optics/maps/principal_trajectories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zan {
namespace {

// Simpson's rule with 2000 intervals: error ~ (L/2000)^4 f''''/180, below 1e-13 relative for
// these smooth integrands.
double Simpson(const std::function<double(double)>& f, double length) {
  constexpr int kIntervals = 2000;
  const double h = length / kIntervals;
  double sum = f(0.0) + f(length);
  for (int i = 1; i < kIntervals; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
  return sum * h / 3.0;
}

// C, S and (1 - C)/K = 2 sin^2(q s/2)/q^2 (sinh when defocusing), exact at every K.
double RefC(double k, double s) {
  const double q = std::sqrt(std::abs(k));
  return k > 0 ? std::cos(q * s) : std::cosh(q * s);
}
double RefS(double k, double s) {
  const double q = std::sqrt(std::abs(k));
  if (k == 0) return s;
  return k > 0 ? std::sin(q * s) / q : std::sinh(q * s) / q;
}
double RefF(double k, double s) {
  const double q = std::sqrt(std::abs(k));
  if (k == 0) return s * s / 2;
  const double half = k > 0 ? std::sin(q * s / 2) : std::sinh(q * s / 2);
  return 2 * half * half / (q * q);
}

TEST(PrincipalTrajectories, MatchTheIntegralsAtEveryFocusing) {
  const double l = 2.0;
  // K L^2 from 4e-12 (a 90 km ring's bend) through the series limits 1e-6 and 0.1 to strong
  // focusing.
  for (const double k : {0.0, 1e-12, -1e-12, 1e-9, 2.49e-7, 2.51e-7, -2.51e-7, 1e-4, 0.0249, 0.0251, -0.0251,
                         0.3, -0.3, 2.5, -1.8}) {
    const PrincipalTrajectories p = Principal(k, l);
    auto near = [&](double value, double expected, const char* what) {
      // Simpson error plus rounding: 1e-12 relative, 1e-14 absolute for a value near a zero of
      // S (the integrals are of order 1 here), and the cancellation of the closed forms above
      // the series limit, some eps/|K L^2| relative (as measured, with room).
      const double cancellation = k != 0.0 ? 2e-14 / (std::abs(k) * l * l) : 0.0;
      EXPECT_NEAR(value, expected, (1e-12 + cancellation) * std::abs(expected) + 1e-14) << what << " at K = " << k;
    };
    near(p.c, RefC(k, l), "C");
    near(p.s, RefS(k, l), "S");
    near(p.oneMinusCOverK, RefF(k, l), "(1 - C)/K");
    near(p.lMinusSOverK, Simpson([&](double s) { return RefF(k, s); }, l), "(L - S)/K");
    near(p.intC2, Simpson([&](double s) { return RefC(k, s) * RefC(k, s); }, l), "int C^2");
    near(p.intS2, Simpson([&](double s) { return RefS(k, s) * RefS(k, s); }, l), "int S^2");
    near(p.intSC, Simpson([&](double s) { return RefS(k, s) * RefC(k, s); }, l), "int S C");
    near(p.intF2, Simpson([&](double s) { return RefF(k, s) * RefF(k, s); }, l), "int F^2");
    EXPECT_EQ(FocusingFunction(1, k, l), p.s);
  }
}

}  // namespace
}  // namespace zan
