#include <gtest/gtest.h>

#include <cmath>

#include "studies/lgb/lgb_model.h"

namespace zan {
namespace {

struct ModeCase {
  LgbMode mode;
  double i5Factor;  // I5_0 = factor L^4 h0^5 / (12 sqrt 15)
};

class LgbHomogeneousTest : public ::testing::TestWithParam<ModeCase> {};

LgbProfile Homogeneous(const LgbConstants& c, int n, const LgbStart& start) {
  LgbProfile p = HomogeneousLgbProfile(c, n);
  p.start = start;
  ComputeLgbOptics(p, c);
  return p;
}

// Direct integration of H over a bend of constant curvature with the closed-form start optics
// (Simpson's rule on a fine grid, independent of the slice sums).
double IntegratedI5(const LgbConstants& c, const LgbStart& st) {
  const int steps = 20000;
  const double h = c.h0;
  const double gammaT = (1 + st.alpha0 * st.alpha0) / st.beta0;
  double sum = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double s = c.length * k / steps;
    const double beta = st.beta0 - 2 * st.alpha0 * s + gammaT * s * s;
    const double alpha = st.alpha0 - gammaT * s;
    const double d = st.d0 + st.dp0 * s + h * s * s / 2;
    const double dp = st.dp0 + h * s;
    const double hh = gammaT * d * d + 2 * alpha * d * dp + beta * dp * dp;
    const double w = (k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2);
    sum += w * h * h * h * hh;
  }
  return sum * c.length / steps / 3.0;
}

TEST_P(LgbHomogeneousTest, ClosedFormsAreTheOptimumOfTheHomogeneousBend) {
  const ModeCase mc = GetParam();
  const LgbConstants c = MakeLgbConstants(3.0, 4.0, 0.4);
  const LgbHomogeneousFigures f = HomogeneousLgbFigures(c, mc.mode);
  const double closed = mc.i5Factor * std::pow(c.length, 4) * std::pow(c.h0, 5) / (12 * std::sqrt(15.0));
  EXPECT_NEAR(f.i5 / closed, 1.0, 1e-14);
  EXPECT_NEAR(f.i2, c.h0 * c.h0 * c.length, 1e-15);
  // The closed form is the integral of h^3 H over the bend with the stated start optics ...
  EXPECT_NEAR(IntegratedI5(c, f.start) / closed, 1.0, 1e-10);
  // ... and the slice sums give it at any slice count, each slice being integrated exactly ...
  for (const int n : {1, 3, 12, 22}) {
    EXPECT_NEAR(Homogeneous(c, n, f.start).i5 / closed, 1.0, 1e-12) << n << " slices";
  }
  // ... and every change of the focus raises it: the start optics are the optimum.
  for (const double scale : {0.99, 1.01}) {
    const LgbStart moreBeta = LgbStartOf(mc.mode, f.focusBeta * scale, f.focusValue);
    const LgbStart moreValue = LgbStartOf(mc.mode, f.focusBeta, f.focusValue * scale);
    EXPECT_GT(IntegratedI5(c, moreBeta), closed * (1 + 1e-6));
    EXPECT_GT(IntegratedI5(c, moreValue), closed * (1 + 1e-6));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LgbHomogeneousTest,
                         ::testing::Values(ModeCase{LgbMode::kHalfSymmetric, 8.0},
                                           ModeCase{LgbMode::kDispersionSuppressor, 3.0}));

TEST(LgbModel, HalfBendIsHalfOfTheMinimumEmittanceBend) {
  // A full bend of length 2L and angle 2 phi at its minimum: beta_c = 2L / sqrt(60),
  // D_c = 2L 2phi / 24, <H> = (2 phi)^3 rho / (12 sqrt 15).
  const LgbConstants c = MakeLgbConstants(1.0, 3.0, 0.5);
  const LgbHomogeneousFigures f = HomogeneousLgbFigures(c, LgbMode::kHalfSymmetric);
  EXPECT_NEAR(f.focusBeta, 2 * c.length / std::sqrt(60.0), 1e-15);
  EXPECT_NEAR(f.focusValue, 2 * c.length * 2 * c.phi / 24, 1e-15);
  const double fullI5 = std::pow(c.h0, 3) * std::pow(2 * c.phi, 3) / c.h0 / (12 * std::sqrt(15.0)) * 2 * c.length;
  EXPECT_NEAR(f.i5 / (fullI5 / 2), 1.0, 1e-14);
}

TEST(LgbModel, DispersionOfConstantCurvatureIsTheSectorBendInTheSmallAngleLimit) {
  // Sector bend: D(L) = D0 cos hL + D0' sin hL / h + (1 - cos hL) / h,
  // D'(L) = -D0 h sin hL + D0' cos hL + sin hL. The model drops the bend's own focusing, so it
  // agrees up to terms of order (hL)^2.
  const double d0 = 0.02, dp0 = 0.01, length = 0.6;
  for (const double angle : {1e-4, 1e-3, 1e-2}) {
    const LgbConstants c = MakeLgbConstants(1.0, angle * 180 / 3.14159265358979323846, length);
    LgbProfile p = HomogeneousLgbProfile(c, 7);
    p.start = {1.0, 0.0, d0, dp0};
    ComputeLgbOptics(p, c);
    const double h = c.h0, hl = h * length;
    const double d = d0 * std::cos(hl) + dp0 * std::sin(hl) / h + (1 - std::cos(hl)) / h;
    const double dp = -d0 * h * std::sin(hl) + dp0 * std::cos(hl) + std::sin(hl);
    EXPECT_NEAR(p.d.back(), d, 2 * hl * hl * (d0 + dp0 * length + hl * length)) << angle;
    EXPECT_NEAR(p.dp.back(), dp, 2 * hl * hl * (d0 / length + dp0 + hl)) << angle;
    EXPECT_NEAR(p.s.back(), length, 1e-15);
  }
}

TEST(LgbModel, BetaIsPropagatedAsInADrift) {
  const LgbConstants c = MakeLgbConstants(1.0, 4.0, 0.4);
  LgbProfile p = HomogeneousLgbProfile(c, 4);
  p.start = {0.5, 0.7, 0.0, 0.0};
  ComputeLgbOptics(p, c);
  for (size_t i = 0; i < p.s.size(); ++i) {
    // Drift: beta(s) = beta0 - 2 alpha0 s + gamma0 s^2 and beta gamma - alpha^2 = 1 held.
    const double gamma0 = (1 + 0.49) / 0.5;
    EXPECT_NEAR(p.beta[i], 0.5 - 1.4 * p.s[i] + gamma0 * p.s[i] * p.s[i], 1e-14);
    EXPECT_NEAR(p.alpha[i], 0.7 - gamma0 * p.s[i], 1e-14);
    EXPECT_NEAR(p.beta[i] * gamma0 - p.alpha[i] * p.alpha[i], 1.0, 1e-12);
  }
}

TEST(LgbModel, EnergyFiguresOfTheHomogeneousBend) {
  const LgbConstants c = MakeLgbConstants(2.4, 4.0, 0.4);
  EXPECT_NEAR(c.brho, 2.4e9 / 299792458.0, 1e-12);
  EXPECT_NEAR(c.gamma, 2.4e9 / 511003.37, 1e-9);
  const LgbHomogeneousFigures f = HomogeneousLgbFigures(c, LgbMode::kHalfSymmetric);
  LgbProfile p = HomogeneousLgbProfile(c, 12);
  p.start = f.start;
  ComputeLgbOptics(p, c);
  // U0 and the energy spread of a constant field do not depend on the slicing.
  EXPECT_NEAR(p.u0 / f.u0, 1.0, 1e-13);
  EXPECT_NEAR(p.sigmaE / f.sigmaE, 1.0, 1e-13);
  EXPECT_NEAR(p.i2 / f.i2, 1.0, 1e-13);
  EXPECT_NEAR(p.i3, std::pow(c.h0, 3) * c.length, 1e-12);
  EXPECT_NEAR(p.emittance / f.emittance, p.i5 / f.i5, 1e-12);
}

TEST(LgbModel, I5OfAGradedProfileIsTheIntegralOverItsSlices) {
  // A strongly graded profile (field falling from the centre outwards, as optimised LGBs have):
  // the slice sums equal a fine Simpson integration of |b|^3 H along the profile, which a
  // trapezoid on the slice boundaries misses by percents.
  const LgbConstants c = MakeLgbConstants(3.0, 4.0, 0.4);
  LgbProfile p = HomogeneousLgbProfile(c, 12);
  for (size_t i = 0; i < p.b.size(); ++i) p.b[i] = 0.57 / (1.0 + 0.35 * static_cast<double>(i));
  p.start = {0.04, 0.0, 4.6e-4, 0.0};
  ComputeLgbOptics(p, c);
  const double gammaT = 1.0 / p.start.beta0;
  double simpson = 0.0, d = p.start.d0, dp = 0.0, s0 = 0.0;
  const int steps = 400;
  for (size_t i = 0; i < p.b.size(); ++i) {
    const double b = p.b[i], ds = p.ds[i];
    for (int k = 0; k <= steps; ++k) {
      const double t = ds * k / steps, s = s0 + t;
      const double dd = d + dp * t + b * t * t / 2, ddp = dp + b * t;
      const double beta = p.start.beta0 + gammaT * s * s, alpha = -gammaT * s;
      const double w = (k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2);
      simpson += w * ds / steps / 3 * std::pow(std::abs(b), 3) * (gammaT * dd * dd + 2 * alpha * dd * ddp + beta * ddp * ddp);
    }
    d += dp * ds + b * ds * ds / 2;
    dp += b * ds;
    s0 += ds;
  }
  EXPECT_NEAR(p.i5 / simpson, 1.0, 1e-10);
  double trapezoid = 0.0;
  for (size_t i = 0; i < p.b.size(); ++i) trapezoid += (p.u[i] + p.v[i]) / 2 * p.ds[i];
  EXPECT_GT(std::abs(trapezoid / simpson - 1.0), 1e-2);
}

}  // namespace
}  // namespace zan
