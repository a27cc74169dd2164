#include "numerics/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "random_matrices.h"

namespace zan {
namespace {

using testing::RandomFlat;

// Householder and Givens steps are backward stable: errors of some tens of machine
// epsilons for entries of order 1 (measured at most 7e-15 for 40 x 25 and 2e-14 for
// 100 x 60); 1e-13 leaves a factor of ten for the largest shape tested.
constexpr double kStableTolerance = 1e-13;

double At(const std::vector<double>& a, int cols, int i, int j) {
  return a[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)];
}

// Largest |(U diag(w) V^T)_ij - a_ij|.
double ReconstructionError(const SvdDecomposition& svd, const std::vector<double>& a) {
  double largest = 0.0;
  for (int i = 0; i < svd.rows; ++i) {
    for (int j = 0; j < svd.cols; ++j) {
      double sum = 0.0;
      for (int k = 0; k < svd.cols; ++k) {
        sum += At(svd.u, svd.cols, i, k) * svd.w[static_cast<size_t>(k)] * At(svd.v, svd.cols, j, k);
      }
      largest = std::max(largest, std::abs(sum - At(a, svd.cols, i, j)));
    }
  }
  return largest;
}

// Largest deviation of M^T M from the unit matrix over the columns k with keep(k).
template <typename Keep>
double OrthonormalityError(const std::vector<double>& m, int rows, int cols, Keep keep) {
  double largest = 0.0;
  for (int p = 0; p < cols; ++p) {
    for (int q = 0; q < cols; ++q) {
      if (!keep(p) || !keep(q)) continue;
      double sum = 0.0;
      for (int i = 0; i < rows; ++i) sum += At(m, cols, i, p) * At(m, cols, i, q);
      largest = std::max(largest, std::abs(sum - (p == q ? 1.0 : 0.0)));
    }
  }
  return largest;
}

struct Shape {
  int m, n;
};

TEST(Svd, ReproducesRandomMatricesWithOrthogonalFactors) {
  UniformRandom random(31);
  const Shape shapes[] = {{1, 1}, {2, 2}, {5, 3}, {8, 8}, {20, 7}, {40, 25}};
  for (const Shape shape : shapes) {
    for (int trial = 0; trial < 20; ++trial) {
      const std::vector<double> a = RandomFlat(random, shape.m, shape.n);
      const auto svd = Svd(a, shape.m, shape.n);
      ASSERT_TRUE(svd.has_value());
      EXPECT_LT(ReconstructionError(*svd, a), kStableTolerance) << shape.m << "x" << shape.n;
      EXPECT_LT(OrthonormalityError(svd->v, shape.n, shape.n, [](int) { return true; }),
                kStableTolerance);
      EXPECT_LT(OrthonormalityError(svd->u, shape.m, shape.n, [](int) { return true; }),
                kStableTolerance);
      for (double w : svd->w) EXPECT_GE(w, 0.0);
    }
  }
}

TEST(Svd, SingularValuesOfAKnownMatrix) {
  // [[3, 0], [4, 5]]: A^T A = [[25, 20], [20, 25]] has eigenvalues 45 and 5.
  const std::vector<double> a = {3.0, 0.0, 4.0, 5.0};
  const auto svd = Svd(a, 2, 2);
  ASSERT_TRUE(svd.has_value());
  std::vector<double> w = svd->w;
  std::sort(w.begin(), w.end());
  EXPECT_NEAR(w[0], std::sqrt(5.0), 1e-14);
  EXPECT_NEAR(w[1], std::sqrt(45.0), 1e-14);
}

TEST(Svd, WideMatricesHaveZeroSingularValues) {
  UniformRandom random(32);
  const std::vector<double> a = RandomFlat(random, 3, 6);
  const auto svd = Svd(a, 3, 6);
  ASSERT_TRUE(svd.has_value());
  EXPECT_LT(ReconstructionError(*svd, a), kStableTolerance);
  EXPECT_LT(OrthonormalityError(svd->v, 6, 6, [](int) { return true; }), kStableTolerance);
  const auto small = std::count_if(svd->w.begin(), svd->w.end(),
                                   [](double w) { return w < 1e-14; });
  EXPECT_EQ(small, 3);
}

TEST(Svd, RankDeficientMatrixHasANegligibleSingularValue) {
  // Column 2 = column 0 + column 1.
  UniformRandom random(33);
  std::vector<double> a = RandomFlat(random, 6, 3);
  for (int i = 0; i < 6; ++i) a[static_cast<size_t>(i * 3 + 2)] = At(a, 3, i, 0) + At(a, 3, i, 1);
  const auto svd = Svd(a, 6, 3);
  ASSERT_TRUE(svd.has_value());
  EXPECT_LT(ReconstructionError(*svd, a), kStableTolerance);
  const double smallest = *std::min_element(svd->w.begin(), svd->w.end());
  const double largest = *std::max_element(svd->w.begin(), svd->w.end());
  EXPECT_LT(smallest, 1e-14 * largest);
}

TEST(Svd, RejectsMismatchedShapes) {
  const std::vector<double> a(6, 1.0);
  EXPECT_FALSE(Svd(a, 4, 2).has_value());
  EXPECT_FALSE(Svd(a, 0, 6).has_value());
  EXPECT_FALSE(Svd(std::vector<double>{}, 0, 0).has_value());
}

// Least squares: the residual b - A x is orthogonal to every column of A (normal equations),
// a property independent of how x was found.
TEST(SvdSolve, GivesTheLeastSquaresSolutionOfFullRankSystems) {
  UniformRandom random(34);
  const Shape shapes[] = {{3, 3}, {10, 4}, {30, 12}, {60, 20}};
  for (const Shape shape : shapes) {
    for (int trial = 0; trial < 10; ++trial) {
      const std::vector<double> a = RandomFlat(random, shape.m, shape.n);
      const std::vector<double> b = RandomFlat(random, shape.m, 1);
      const auto svd = Svd(a, shape.m, shape.n);
      ASSERT_TRUE(svd.has_value());
      const std::vector<double> x = SvdSolve(*svd, b);
      ASSERT_EQ(x.size(), static_cast<size_t>(shape.n));
      std::vector<double> residual(b);
      for (int i = 0; i < shape.m; ++i) {
        for (int j = 0; j < shape.n; ++j) residual[static_cast<size_t>(i)] -= At(a, shape.n, i, j) * x[static_cast<size_t>(j)];
      }
      for (int j = 0; j < shape.n; ++j) {
        double dot = 0.0;
        for (int i = 0; i < shape.m; ++i) dot += At(a, shape.n, i, j) * residual[static_cast<size_t>(i)];
        // cond(A) * eps * |A| |b| with cond of random tall matrices below 1e3.
        EXPECT_NEAR(dot, 0.0, 1e-11) << shape.m << "x" << shape.n;
      }
      if (shape.m == shape.n) {
        double largest = 0.0;
        for (double r : residual) largest = std::max(largest, std::abs(r));
        EXPECT_LT(largest, 1e-11);  // square: an exact solution
      }
    }
  }
}

TEST(SvdSolve, SkipsExactlyZeroSingularValues) {
  // diag(2, 1e-30, 0) as 3 x 3: the zero value is skipped, the tiny one is not.
  const std::vector<double> a = {2.0, 0.0, 0.0, 0.0, 1e-30, 0.0, 0.0, 0.0, 0.0};
  auto svd = Svd(a, 3, 3);
  ASSERT_TRUE(svd.has_value());
  const std::vector<double> b = {4.0, 1e-30, 5.0};
  const std::vector<double> x = SvdSolve(*svd, b);
  ASSERT_EQ(x.size(), 3u);
  EXPECT_NEAR(x[0], 2.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
  EXPECT_EQ(x[2], 0.0);

  // A caller's cut-off: zeroing the tiny value removes its component as well.
  for (double& w : svd->w) {
    if (w < 1e-20) w = 0.0;
  }
  const std::vector<double> cut = SvdSolve(*svd, b);
  EXPECT_NEAR(cut[0], 2.0, 1e-15);
  EXPECT_EQ(cut[1], 0.0);
  EXPECT_TRUE(SvdSolve(*svd, std::vector<double>{1.0}).empty());
}

}  // namespace
}  // namespace zan
