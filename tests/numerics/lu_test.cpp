#include "numerics/lu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/matrix5_ops.h"
#include "random_matrices.h"

namespace zan {
namespace {

using testing::RandomMatrix5;

// Largest deviation of the n x n corner of m from the unit matrix.
double DistanceFromIdentity(const Matrix5& m, int n) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) largest = std::max(largest, std::abs(m(i, j) - (i == j ? 1.0 : 0.0)));
  }
  return largest;
}

// Residual of an inverse is about cond(A) * 1e-16; the random matrices of these seeds have
// condition numbers below 1e4, so 1e-11 leaves two decades to spare.
constexpr double kInverseTolerance = 1e-11;

TEST(InvertMatrix, InverseTimesMatrixIsIdentityForEverySize) {
  UniformRandom random(11);
  for (int n = 1; n <= 5; ++n) {
    for (int trial = 0; trial < 200; ++trial) {
      const Matrix5 a = RandomMatrix5(random);
      Matrix5 inverse = a;
      ASSERT_TRUE(InvertMatrix(n, inverse));
      Matrix5 product;
      MatMul(n, product, inverse, a);
      EXPECT_LT(DistanceFromIdentity(product, n), kInverseTolerance) << "n=" << n;
      MatMul(n, product, a, inverse);
      EXPECT_LT(DistanceFromIdentity(product, n), kInverseTolerance) << "n=" << n;
      // Outside the corner nothing changes.
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
          if (i >= n || j >= n) {
            EXPECT_EQ(inverse(i, j), a(i, j));
          }
        }
      }
    }
  }
}

TEST(InvertMatrix, NeedsPivotingWhenTheDiagonalIsZero) {
  Matrix5 a;
  a(0, 1) = 2.0;
  a(1, 0) = 4.0;
  a(2, 2) = 0.5;
  ASSERT_TRUE(InvertMatrix(3, a));
  EXPECT_EQ(a(0, 1), 0.25);
  EXPECT_EQ(a(1, 0), 0.5);
  EXPECT_EQ(a(2, 2), 2.0);
  EXPECT_EQ(a(0, 0), 0.0);
}

TEST(InvertMatrix, ZeroRowIsSingularAndLeavesTheMatrixUnchanged) {
  UniformRandom random(12);
  Matrix5 a = RandomMatrix5(random);
  for (int j = 0; j < 5; ++j) a(2, j) = 0.0;
  const Matrix5 before = a;
  EXPECT_FALSE(InvertMatrix(4, a));
  EXPECT_EQ(a, before);
  Matrix5 decomposed = before;
  EXPECT_TRUE(LuDecompose(4, decomposed).singular);
  EXPECT_EQ(decomposed, before);
}

TEST(InvertMatrix, SingularWithoutZeroRowGivesFiniteResult) {
  // Rank 2: the zero pivot is replaced by 1e-20, so the "inverse" is huge but finite.
  Matrix5 a;
  const double rows[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a(i, j) = rows[i][j];
  }
  ASSERT_TRUE(InvertMatrix(3, a));
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      ASSERT_TRUE(std::isfinite(a(i, j)));
      largest = std::max(largest, std::abs(a(i, j)));
    }
  }
  EXPECT_GT(largest, 1e15);  // the tiny pivot shows
}

TEST(LuDecompose, ParityAndDiagonalGiveTheDeterminant) {
  // det [[2, 1, 1], [4, -6, 0], [-2, 7, 2]] = -16 (cofactor expansion along the first row:
  // 2 * (-12) - 1 * 8 + 1 * 16).
  Matrix5 a;
  const double rows[3][3] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a(i, j) = rows[i][j];
  }
  const LuDecomposition lu = LuDecompose(3, a);
  ASSERT_FALSE(lu.singular);
  EXPECT_NEAR(lu.parity * a(0, 0) * a(1, 1) * a(2, 2), -16.0, 1e-13);
}

TEST(LuSolve, SolvesLinearSystems) {
  UniformRandom random(13);
  for (int trial = 0; trial < 100; ++trial) {
    const Matrix5 a = RandomMatrix5(random);
    Matrix5 lu = a;
    const LuDecomposition d = LuDecompose(5, lu);
    ASSERT_FALSE(d.singular);
    // Right-hand sides with 0..4 leading zeros exercise the skip of the forward pass.
    for (int zeros = 0; zeros < 5; ++zeros) {
      Vector5 b;
      for (int i = zeros; i < 5; ++i) b[i] = testing::Uniform(random, -1.0, 1.0);
      Vector5 x = b;
      LuSolve(5, lu, d.index, x);
      EXPECT_LT(testing::MaxDifference(Multiply(a, x).v, b.v), kInverseTolerance);
    }
  }
}

TEST(LuDecompose, RejectsSizesOutsideOneToFive) {
  Matrix5 a = Matrix5::Identity();
  EXPECT_TRUE(LuDecompose(0, a).singular);
  EXPECT_TRUE(LuDecompose(6, a).singular);
  EXPECT_FALSE(InvertMatrix(-1, a));
  EXPECT_EQ(a, Matrix5::Identity());
}

}  // namespace
}  // namespace zan
