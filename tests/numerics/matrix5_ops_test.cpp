/*
 * Checks the 5x5 matrix and vector operations against a triple loop written out here and against
 * closed forms for the beta functions. Full random matrices drive the general products; random
 * uncoupled maps drive the shortened ones, which must agree with the full product and leave the
 * remaining entries of their output alone. Several tests pass one object as both input and output,
 * so an operation may not overwrite what it still has to read. Each random test seeds its own
 * generator, so the tests share no state.
 */
#include "numerics/matrix5_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "random_matrices.h"

namespace zan {
namespace {

using testing::MaxDifference;
using testing::RandomMatrix5;
using testing::RandomUncoupledMap;

// Sums of five products of numbers of order 1: a few units of 1e-16 each.
constexpr double kSumTolerance = 1e-14;

// The plain triple loop, written out independently of MatMul.
Matrix5 ReferenceProduct(const Matrix5& a, const Matrix5& b) {
  // The loop adds onto c without clearing it, which relies on a default Matrix5 being all zeros.
  Matrix5 c;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k < 5; ++k) c(i, j) += a(i, k) * b(k, j);
    }
  }
  return c;
}

TEST(MatMul, ProductOnTheCornerWithAliasing) {
  UniformRandom random(1);
  for (int trial = 0; trial < 50; ++trial) {
    const Matrix5 a = RandomMatrix5(random);
    const Matrix5 b = RandomMatrix5(random);
    EXPECT_LT(MaxDifference(Multiply(a, b).a, ReferenceProduct(a, b).a), kSumTolerance);

    Matrix5 inPlace = a;  // c is the same storage as a
    MatMul(5, inPlace, inPlace, b);
    // Exact equality is intended: sharing storage must not change even the rounding.
    EXPECT_EQ(inPlace, Multiply(a, b));

    // n = 3: only the 3x3 corner of c is written, from the 3x3 corners of a and b.
    Matrix5 corner = b;
    // Here the right factor shares storage with the result, and only its 3x3 corner may change.
    // The rest must keep the values of b exactly.
    MatMul(3, corner, a, corner);
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        if (i < 3 && j < 3) {
          const double expected = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
          EXPECT_NEAR(corner(i, j), expected, kSumTolerance);
        } else {
          EXPECT_EQ(corner(i, j), b(i, j));
        }
      }
    }
  }
}

TEST(MatVec, VectorOperations) {
  UniformRandom random(2);
  const Matrix5 a = RandomMatrix5(random);
  Vector5 x{{1.0, -2.0, 0.5, 3.0, -1.0}};
  Vector5 expected;
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 5; ++k) expected[i] += a(i, k) * x[k];
  }
  EXPECT_LT(MaxDifference(Multiply(a, x).v, expected.v), kSumTolerance);
  // The expected vector was formed above, before this call overwrites x.
  MatVec(5, x, a, x);  // y aliasing x
  EXPECT_LT(MaxDifference(x.v, expected.v), kSumTolerance);

  Vector5 d{{9.0, 9.0, 9.0, 9.0, 9.0}};
  // Only the first two components are computed: 5 - 2 = 3 and 1 - 5 = -4. The nines show that the
  // others stay as they were, and the norm over two components is sqrt(9 + 16) = 5.
  VecSub(2, d, Vector5{{5.0, 1.0, 1.0, 1.0, 1.0}}, Vector5{{2.0, 5.0, 0.0, 0.0, 0.0}});
  EXPECT_EQ(d, (Vector5{{3.0, -4.0, 9.0, 9.0, 9.0}}));
  EXPECT_EQ(VecNorm(2, d), 5.0);
  EXPECT_EQ(VecNorm(0, d), 0.0);
}

TEST(Transpose, SwapsRowsAndColumns) {
  UniformRandom random(3);
  const Matrix5 m = RandomMatrix5(random);
  const Matrix5 t = Transpose(m);
  EXPECT_EQ(t(1, 3), m(3, 1));
  EXPECT_EQ(t(4, 0), m(0, 4));
  EXPECT_EQ(Transpose(t), m);
}

TEST(MatMulUncoupled, EqualsFullProductOfUncoupledMaps) {
  UniformRandom random(4);
  for (int trial = 0; trial < 50; ++trial) {
    const Matrix5 a = RandomUncoupledMap(random);
    const Matrix5 b = RandomUncoupledMap(random);
    // The product writes just the uncoupled entries, so the 1 at (4, 4) and the zeros elsewhere
    // have to be in place before it can equal the full product.
    Matrix5 c = Matrix5::Identity();
    MatMulUncoupled(c, a, b);
    EXPECT_LT(MaxDifference(c.a, ReferenceProduct(a, b).a), kSumTolerance);

    Matrix5 aliased = b;
    MatMulUncoupled(aliased, a, aliased);
    EXPECT_EQ(aliased, c);
  }
}

TEST(MatMulUncoupled, WritesOnlyTheUncoupledEntries) {
  UniformRandom random(5);
  const Matrix5 a = RandomUncoupledMap(random);
  const Matrix5 b = RandomUncoupledMap(random);
  Matrix5 c;
  // 7 marks entries that were not written.
  c.a.fill(7.0);
  MatMulUncoupled(c, a, b);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      // Ten entries are written: the two 2x2 blocks and the dispersion in column 4 of rows 0 and
      // 1. The other 15 must still hold the marker.
      const bool written = (i < 2 && (j < 2 || j == 4)) || (i >= 2 && i < 4 && j >= 2 && j < 4);
      if (!written) {
        EXPECT_EQ(c(i, j), 7.0) << i << "," << j;
      }
    }
  }
}

TEST(MatVecUncoupled, CarriesDispersionAndLeavesDeltaAlone) {
  UniformRandom random(6);
  const Matrix5 m = RandomUncoupledMap(random);
  const Vector5 v{{0.1, -0.2, 0.3, 0.4, 0.01}};
  EXPECT_LT(MaxDifference(MatVecUncoupled(m, v).v, Multiply(m, v).v), kSumTolerance);
  // Component 4 must pass through unchanged, so it is compared exactly.
  EXPECT_EQ(MatVecUncoupled(m, v)[4], 0.01);
}

// Twiss matrix of one plane at position k: [[beta, -alpha], [-alpha, gamma]].
void SetTwiss(Matrix5& b, int k, double beta, double alpha) {
  b(k, k) = beta;
  b(k, k + 1) = b(k + 1, k) = -alpha;
  // Gamma follows from beta * gamma - alpha^2 = 1, so beta must not be zero. Beta 10 and alpha 1.5
  // give 3.25 / 10 = 0.325.
  b(k + 1, k + 1) = (1.0 + alpha * alpha) / beta;
}

TEST(TransformBeta, DriftAndThinLensInClosedForm) {
  Matrix5 twiss;
  SetTwiss(twiss, 0, 10.0, 1.5);
  SetTwiss(twiss, 2, 3.0, -0.5);
  const double gx = (1.0 + 1.5 * 1.5) / 10.0;
  const double gy = (1.0 + 0.5 * 0.5) / 3.0;

  // Drift of length L: beta = beta0 - 2 alpha0 L + gamma0 L^2, alpha = alpha0 - gamma0 L.
  const double length = 2.5;
  Matrix5 drift = Matrix5::Identity();
  drift(0, 1) = drift(2, 3) = length;
  Matrix5 after;
  TransformBeta(after, drift, twiss);
  // In numbers: 10 - 7.5 + 0.325 * 6.25 = 4.53125 for beta, and 1.5 - 0.8125 = 0.6875 for alpha.
  // The matrix stores -alpha, hence the minus signs in the checks.
  EXPECT_NEAR(after(0, 0), 10.0 - 2.0 * 1.5 * length + gx * length * length, kSumTolerance * 10);
  EXPECT_NEAR(-after(0, 1), 1.5 - gx * length, kSumTolerance);
  EXPECT_NEAR(after(1, 1), gx, kSumTolerance);
  EXPECT_NEAR(after(2, 2), 3.0 + 2.0 * 0.5 * length + gy * length * length, kSumTolerance * 10);
  EXPECT_NEAR(-after(3, 2), -0.5 - gy * length, kSumTolerance);

  // Thin lens of focal length f: beta unchanged, alpha grows by beta/f.
  Matrix5 lens = Matrix5::Identity();
  // With f = 4, horizontal alpha goes from 1.5 to 1.5 + 10 / 4 = 4, and vertical alpha from -0.5
  // to -0.5 - 3 / 4 = -1.25.
  lens(1, 0) = -1.0 / 4.0;
  lens(3, 2) = 1.0 / 4.0;  // defocusing vertically
  TransformBeta(after, lens, twiss);
  EXPECT_NEAR(after(0, 0), 10.0, kSumTolerance);
  EXPECT_NEAR(-after(1, 0), 1.5 + 10.0 / 4.0, kSumTolerance);
  EXPECT_NEAR(-after(3, 2), -0.5 - 3.0 / 4.0, kSumTolerance);
}

TEST(TransformBeta, EqualsCongruenceOnTheBlocksOnly) {
  UniformRandom random(7);
  for (int trial = 0; trial < 50; ++trial) {
    const Matrix5 m = RandomUncoupledMap(random);
    Matrix5 twiss;
    SetTwiss(twiss, 0, testing::Uniform(random, 0.1, 30.0), testing::Uniform(random, -3.0, 3.0));
    SetTwiss(twiss, 2, testing::Uniform(random, 0.1, 30.0), testing::Uniform(random, -3.0, 3.0));
    // Row and column 4 of twiss are zero, so the dispersion in m adds nothing to the two blocks
    // and the full congruence is a valid reference for them.
    const Matrix5 full = ReferenceProduct(ReferenceProduct(m, twiss), Transpose(m));
    Matrix5 s;
    s.a.fill(-9.0);
    TransformBeta(s, m, twiss);
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        const bool block = (i < 2 && j < 2) || (i >= 2 && i < 4 && j >= 2 && j < 4);
        if (block) {
          // Entries up to 4^2 * 30 * (1 + 9) / 0.1: relative rounding of the sums.
          EXPECT_NEAR(s(i, j), full(i, j), 1e-14 * (1.0 + std::abs(full(i, j))));
        } else {
          EXPECT_EQ(s(i, j), -9.0);
        }
      }
    }
    Matrix5 aliased = twiss;
    TransformBeta(aliased, m, aliased);
    // One entry from each block is compared. The whole matrices differ, since outside the blocks
    // aliased keeps the zeros of twiss and s keeps its marker -9.
    EXPECT_EQ(aliased(0, 1), s(0, 1));
    EXPECT_EQ(aliased(3, 3), s(3, 3));
  }
}

}  // namespace
}  // namespace zan
