// Closed-form element integrals against numerical integration of the trajectories they
// integrate (Simpson's rule on the explicit principal solutions).
#include "optics/parameters/optics_integrals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace zan {
namespace {

// Simpson's rule with 4000 intervals: for smooth integrands over lengths of a few metres
// the error is ~ (L/4000)^4 f''''/180, below 1e-13 of the integral.
double Simpson(const std::function<double(double)>& f, double length) {
  constexpr int kIntervals = 4000;
  const double h = length / kIntervals;
  double sum = f(0.0) + f(length);
  for (int i = 1; i < kIntervals; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
  return sum * h / 3.0;
}

// The reference solutions treat |Kx| below this as straight motion: where Kx is zero up to
// round-off, (1 - C)/Kx would be 0/0; the error of the neglect is ~ Kx L^2, far below the
// tolerances.
constexpr double kReferenceStraight = 1e-12;

// Principal solutions of x'' = -K x and their derivatives.
struct Principal {
  double c, s, cp, sp;
};
Principal Solve(double k, double s) {
  if (k == 0.0) return {1.0, s, 0.0, 1.0};
  const double q = std::sqrt(std::abs(k));
  if (k > 0.0) return {std::cos(q * s), std::sin(q * s) / q, -q * std::sin(q * s), std::cos(q * s)};
  return {std::cosh(q * s), std::sinh(q * s) / q, q * std::sinh(q * s), std::cosh(q * s)};
}

struct Twiss {
  double beta, alpha, gamma;
};
Twiss Propagate(const Twiss& t, const Principal& p) {
  return {p.c * p.c * t.beta - 2 * p.c * p.s * t.alpha + p.s * p.s * t.gamma,
          -p.c * p.cp * t.beta + (p.c * p.sp + p.cp * p.s) * t.alpha - p.s * p.sp * t.gamma,
          p.cp * p.cp * t.beta - 2 * p.cp * p.sp * t.alpha + p.sp * p.sp * t.gamma};
}

Twiss Entry(double beta, double alpha) { return {beta, alpha, (1 + alpha * alpha) / beta}; }

TEST(BetaIntegral, MatchesTheIntegralOfBeta) {
  const Twiss t0 = Entry(7.0, -1.3);
  for (const double k : {2.5, -1.8, 0.0, 1e-3}) {
    const double l = 1.1;
    const double numeric =
        Simpson([&](double s) { return Propagate(t0, Solve(k, s)).beta; }, l);
    EXPECT_NEAR(BetaIntegral(k, l, t0.beta, t0.alpha, t0.gamma), numeric, 1e-12 * numeric) << k;
  }
}

struct BendCase {
  double k;  // gradient
  double rho;
  double length;
  double d0, dp0;
  double beta0, alpha0;
};

class BendBodyIntegralsTest : public ::testing::TestWithParam<BendCase> {};

TEST_P(BendBodyIntegralsTest, MatchIntegralsOfDispersionAndH) {
  const BendCase& c = GetParam();
  const double kx = 1.0 / (c.rho * c.rho) + c.k;
  const Twiss t0 = Entry(c.beta0, c.alpha0);
  // Dispersion of the body: D = D0 C + D0' S + (particular solution of D'' = -Kx D + 1/rho).
  const bool straight = std::abs(kx) < kReferenceStraight;
  auto dispersion = [&](double s, double& d, double& dp) {
    const Principal p = Solve(straight ? 0.0 : kx, s);
    if (straight) {
      d = c.d0 + c.dp0 * s + s * s / (2 * c.rho);
      dp = c.dp0 + s / c.rho;
    } else {
      d = c.d0 * p.c + c.dp0 * p.s + (1 - p.c) / (c.rho * kx);
      dp = c.d0 * p.cp + c.dp0 * p.sp + p.s / c.rho;
    }
  };
  const double intD = Simpson(
      [&](double s) {
        double d, dp;
        dispersion(s, d, dp);
        return d;
      },
      c.length);
  const double intH = Simpson(
      [&](double s) {
        double d, dp;
        dispersion(s, d, dp);
        const Twiss t = Propagate(t0, Solve(straight ? 0.0 : kx, s));
        return t.gamma * d * d + 2 * t.alpha * d * dp + t.beta * dp * dp;
      },
      c.length);
  const BendBodyIntegrals r =
      BendBody(kx, c.rho, c.length, c.d0, c.dp0, t0.beta, t0.alpha, t0.gamma);
  // The closed forms subtract terms of similar size (the particular solution 1/(rho Kx) is
  // large for weak focusing): 1e-9 relative covers that cancellation.
  EXPECT_NEAR(r.intD, intD, 1e-9 * std::abs(intD));
  EXPECT_NEAR(r.intH, intH, 1e-9 * std::abs(intH));
}

INSTANTIATE_TEST_SUITE_P(
    Bends, BendBodyIntegralsTest,
    ::testing::Values(BendCase{0.0, 8.0, 2.0, 0.3, 0.05, 6.0, 0.8},      // sector bend
                      BendCase{-0.9, 3.0, 1.2, 0.1, -0.02, 2.0, -0.4},   // defocusing gradient
                      BendCase{-0.5, 1.0, 0.8, 0.0, 0.0, 0.5, 1.5},      // Kx = 1/rho^2 + k > 0
                      BendCase{-0.2, 2.0, 1.0, 0.02, 0.01, 3.0, 0.0},    // Kx < 0
                      BendCase{-1.0 / 25.0, 5.0, 1.5, 0.2, 0.1, 4.0, 0.3},  // Kx = 0
                      BendCase{0.0, -6.0, 1.0, -0.2, -0.03, 8.0, -1.0}));   // negative bend

TEST(PathLengthIntegral, MatchesTheIntegralAlongTheOrbit) {
  struct Case {
    double k, h, length;
    Vector5 orbit;
  };
  const Case cases[] = {
      {0.0, 0.0, 2.0, Vector5{{1e-3, 2e-3, -1e-3, 5e-4, 0.0}}},       // drift
      {1.6, 0.0, 0.5, Vector5{{1e-3, -2e-3, 2e-3, 1e-3, 0.01}}},      // quadrupole
      {0.0, 0.1, 1.5, Vector5{{2e-3, 1e-4, 0.0, 0.0, 0.002}}},        // sector bend
      {-0.8, 0.25, 1.0, Vector5{{-1e-3, 3e-4, 1e-3, -2e-4, -0.003}}},  // gradient bend
      {-0.01, 0.1, 1.0, Vector5{{1e-3, 0.0, 0.0, 1e-4, 0.0}}},        // Kx = 0 at dp = 0
  };
  for (const Case& c : cases) {
    const double x0 = c.orbit[0], xp0 = c.orbit[1], y0 = c.orbit[2], yp0 = c.orbit[3];
    const double delta = c.orbit[4];
    const double kx = c.h * c.h / ((1 + delta) * (1 + delta)) + c.k / (1 + delta);
    const double ky = -c.k / (1 + delta);
    const bool straight = std::abs(kx) < kReferenceStraight;
    const double numeric = Simpson(
        [&](double s) {
          const Principal px = Solve(straight ? 0.0 : kx, s), py = Solve(ky, s);
          const double disp = straight ? s * s / 2 : (1 - px.c) / kx;
          const double dispP = straight ? s : px.s;
          const double x = px.c * x0 + px.s * xp0 + delta * c.h * disp;
          const double xp = px.cp * x0 + px.sp * xp0 + delta * c.h * dispP;
          const double yp = py.cp * y0 + py.sp * yp0;
          return c.h * x + xp * xp / 2 + yp * yp / 2;
        },
        c.length);
    // Values ~1e-6 m; 1e-9 relative plus a 1e-19 m floor for the orbit-only terms.
    EXPECT_NEAR(PathLengthIntegral(c.orbit, c.k, c.h, c.length), numeric,
                1e-9 * std::abs(numeric) + 1e-19)
        << c.k << " " << c.h;
  }
}

TEST(MeanPoleH, IsTheMeanOfHOverThePole) {
  const double d = 0.05, dp = -0.01, beta = 9.0, alpha = 0.7, ld = 0.01, lp = 0.03, h = 0.35;
  const Twiss t0 = Entry(beta, alpha);
  const double d1 = d + dp * ld;
  const Twiss t1 = Propagate(t0, Solve(0.0, ld));
  const double numeric = Simpson(
                             [&](double s) {
                               const Twiss t = Propagate(t1, Solve(0.0, s));
                               const double ds = d1 + dp * s + h * s * s / 2, dps = dp + h * s;
                               return t.gamma * ds * ds + 2 * t.alpha * ds * dps + t.beta * dps * dps;
                             },
                             lp) /
                         lp;
  EXPECT_NEAR(MeanPoleH(d, dp, beta, alpha, t0.gamma, ld, lp, h), numeric, 1e-12 * numeric);
}

}  // namespace
}  // namespace zan
