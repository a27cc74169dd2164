#include "numerics/polyfit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "random_matrices.h"

namespace zan {
namespace {

double Evaluate(const std::vector<double>& c, double x) {
  double y = 0.0;
  for (auto k = c.rbegin(); k != c.rend(); ++k) y = y * x + *k;
  return y;
}

TEST(PolyFit, RecoversExactPolynomials) {
  UniformRandom random(41);
  for (int order = 0; order <= 4; ++order) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> coefficients(static_cast<size_t>(order) + 1);
      for (double& c : coefficients) c = testing::Uniform(random, -2.0, 2.0);
      // Points in dp/p-like units, as the momentum window fits them.
      std::vector<double> x, y;
      for (int i = 0; i < 15; ++i) {
        x.push_back(testing::Uniform(random, -0.03, 0.03));
        y.push_back(Evaluate(coefficients, x.back()));
      }
      const std::vector<double> fit = PolyFit(x, y, order);
      ASSERT_EQ(fit.size(), coefficients.size());
      // The normal equations square the conditioning of the monomial basis: a coefficient
      // c_k is found to about eps * cond / 0.03^k. Compare the fitted curve instead, which
      // is what callers use, against the exact values to 1e-9.
      for (double xi : x) EXPECT_NEAR(Evaluate(fit, xi), Evaluate(coefficients, xi), 1e-9);
      EXPECT_NEAR(fit[0], coefficients[0], 1e-9);
    }
  }
}

TEST(PolyFit, CoefficientsOfAWellScaledCubic) {
  // y = 1 - 2x + 0.5x^2 + 3x^3 on [-1, 1]: the normal matrix is well conditioned.
  std::vector<double> x, y;
  for (int i = 0; i <= 20; ++i) {
    x.push_back(-1.0 + 0.1 * i);
    y.push_back(1.0 - 2.0 * x.back() + 0.5 * x.back() * x.back() + 3.0 * std::pow(x.back(), 3));
  }
  const std::vector<double> fit = PolyFit(x, y, 3);
  const double expected[] = {1.0, -2.0, 0.5, 3.0};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(fit[k], expected[k], 1e-12);
}

TEST(PolyFit, LeastSquaresLineThroughNoisyPoints) {
  // Points (0, 0), (1, 1), (2, 1), (3, 3): slope 0.9, intercept 0 by the textbook formulas
  // (sxy - n xbar ybar) / (sxx - n xbar^2) = (12 - 4*1.5*1.25)/(14 - 9) and ybar - slope xbar.
  const std::vector<double> x = {0, 1, 2, 3};
  const std::vector<double> y = {0, 1, 1, 3};
  const std::vector<double> fit = PolyFit(x, y, 1);
  EXPECT_NEAR(fit[0], 1.25 - 0.9 * 1.5, 1e-14);
  EXPECT_NEAR(fit[1], 0.9, 1e-14);
}

TEST(PolyFit, RankDeficientInputGivesFiniteCoefficientsWithoutError) {
  // Two points for three coefficients, and repeated abscissae.
  const std::vector<double> x = {1.0, 2.0, 2.0};
  const std::vector<double> y = {3.0, 5.0, 5.0};
  const std::vector<double> fit = PolyFit(x, y, 3);
  ASSERT_EQ(fit.size(), 4u);
  for (double c : fit) EXPECT_TRUE(std::isfinite(c));
}

TEST(PolyFit, InvalidArgumentsGiveNothing) {
  const std::vector<double> x = {1.0, 2.0};
  const std::vector<double> y = {1.0};
  EXPECT_TRUE(PolyFit(x, y, 1).empty());
  EXPECT_TRUE(PolyFit(x, x, -1).empty());
  EXPECT_TRUE(PolyFit(x, x, kMaxPolyFitOrder + 1).empty());
}

}  // namespace
}  // namespace zan
