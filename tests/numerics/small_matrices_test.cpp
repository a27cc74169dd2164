/*
 * Checks the 2x2 and 4x4 matrix helpers and their conversion to and from 5x5 matrices. Small
 * hand-worked cases use exactly representable numbers and are compared with equality, while the
 * inverse is judged by multiplying back and needs a tolerance. Seeded generators make the random
 * matrices the same in every run.
 */
#include "numerics/small_matrices.h"

#include <gtest/gtest.h>

#include "random_matrices.h"

namespace zan {
namespace {

using testing::MaxDifference;

Matrix4 RandomMatrix4(UniformRandom& random) {
  Matrix4 m;
  for (double& x : m.a) x = testing::Uniform(random, -1.0, 1.0);
  return m;
}

TEST(Matrix2, ArithmeticDeterminantTraceAndSymplecticConjugate) {
  const Matrix2 a{{1.0, 2.0, 3.0, 4.0}};
  const Matrix2 b{{0.5, -1.0, 2.0, 0.0}};
  EXPECT_EQ(Add(a, b), (Matrix2{{1.5, 1.0, 5.0, 4.0}}));
  EXPECT_EQ(Subtract(a, b), (Matrix2{{0.5, 3.0, 1.0, 4.0}}));
  // Entry (0, 0) is 1 * 0.5 + 2 * 2 = 4.5, so the initialisers list the entries row by row.
  EXPECT_EQ(Multiply(a, b), (Matrix2{{4.5, -1.0, 9.5, -3.0}}));
  EXPECT_EQ(Scale(a, 2.0), (Matrix2{{2.0, 4.0, 6.0, 8.0}}));
  EXPECT_EQ(Determinant(a), -2.0);
  EXPECT_EQ(Trace(a), 5.0);
  // a times its symplectic conjugate is det(a) times the unit matrix.
  EXPECT_EQ(Multiply(a, SymplecticConjugate(a)), Scale(Identity2(), -2.0));
  EXPECT_EQ(Zero2(), Subtract(a, a));
}

TEST(Matrix4, InverseProductAndVector) {
  UniformRandom random(21);
  for (int trial = 0; trial < 100; ++trial) {
    const Matrix4 a = RandomMatrix4(random);
    const auto inverse = Inverse(a);
    ASSERT_TRUE(inverse.has_value());
    // cond(a) * 1e-16 with cond below 1e4 for these seeds.
    EXPECT_LT(MaxDifference(Multiply(*inverse, a).a, Identity4().a), 1e-11);
    const Vector4 x{1.0, -1.0, 0.5, 2.0};
    const Vector4 back = Multiply(*inverse, Multiply(a, x));
    EXPECT_LT(MaxDifference(back, x), 1e-11);
  }
  // Clearing the last diagonal entry leaves a row of zeros: the matrix is singular and Inverse
  // must return an empty optional.
  Matrix4 zeroRow = Identity4();
  zeroRow(3, 3) = 0.0;
  EXPECT_FALSE(Inverse(zeroRow).has_value());
  EXPECT_EQ(Subtract(Identity4(), Identity4()), Matrix4{});
}

TEST(Matrix4, BlocksAssembleAndSplit) {
  UniformRandom random(22);
  const Matrix4 a = RandomMatrix4(random);
  // Block counts from 1 and names the block's upper-left element, whereas operator() counts from
  // 0: Block(a, 1, 3) starts at a(0, 2).
  const Matrix2 m11 = Block(a, 1, 1), m12 = Block(a, 1, 3);
  const Matrix2 m21 = Block(a, 3, 1), m22 = Block(a, 3, 3);
  EXPECT_EQ(m12(1, 0), a(1, 2));
  EXPECT_EQ(m21(0, 1), a(2, 1));
  EXPECT_EQ(Assemble(m11, m12, m21, m22), a);

  Matrix5 embedded = EmbedInMatrix5(a);
  EXPECT_EQ(embedded(4, 4), 1.0);
  EXPECT_EQ(embedded(0, 4), 0.0);
  EXPECT_EQ(embedded(2, 3), a(2, 3));
  embedded(1, 4) = 0.25;
  const Matrix5Parts parts = SplitMatrix5(embedded);
  EXPECT_EQ(parts.transverse, a);
  EXPECT_EQ(parts.dispersion, (Vector4{0.0, 0.25, 0.0, 0.0}));
}

}  // namespace
}  // namespace zan
