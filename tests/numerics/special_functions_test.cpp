/*
 * Pins down scalar functions where they are easiest to get wrong: on axes and branch limits, at
 * zero, for negative arguments and outside the usual domain. Several results differ deliberately
 * from the standard library's, so swapping in the std function of similar name would fail here.
 * Tables hold the cases with many inputs, and tolerances are a few rounding units except where
 * equality is required.
 */
#include "numerics/special_functions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zan {
namespace {

// Values that are computed by a single correctly rounded operation or a short chain of
// them: two units in the last place cover libm's rounding.
constexpr double kUlps = 4.4e-16;

struct AngleCase {
  double x, y, expected;
};

TEST(Angle, QuadrantsAndAxes) {
  const AngleCase cases[] = {
      {0.0, 0.0, 1.5 * kPi},       // the origin counts as "below"
      {0.0, 1.0, 0.5 * kPi},
      {0.0, -1.0, 1.5 * kPi},
      {5e-13, 2.0, 0.5 * kPi},     // |x| < 1e-12 is on the vertical axis
      {-1.0, 0.0, kPi},
      {1.0, 0.0, 0.0},
      {1.0, 1.0, 0.25 * kPi},
      {-1.0, 1.0, 0.75 * kPi},
      {-1.0, -1.0, 1.25 * kPi},
      {1.0, -1.0, 1.75 * kPi},
      {std::sqrt(3.0), 1.0, kPi / 6.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Angle(c.x, c.y), c.expected, 4 * kUlps) << c.x << ", " << c.y;
  }
}

TEST(Angle, AgreesWithAtan2OverTheCircle) {
  for (int k = 0; k < 360; ++k) {
    // The half-degree offset keeps the points off the axes and away from the jump between 0 and 2
    // pi, so phi compares directly without wrapping.
    const double phi = (k + 0.5) * kTwoPi / 360.0;
    EXPECT_NEAR(Angle(3.0 * std::cos(phi), 3.0 * std::sin(phi)), phi, 1e-14) << k;
  }
}

// The magnitude is rounded up and the sign kept, so -7 goes to -10. Values already at 2 or 5 stay,
// but 1 and 100 move on to 2 and 200.
TEST(NiceCeil, RoundsUpTo2510TimesAPowerOfTen) {
  const double cases[][2] = {
      {1.0, 2.0},     {0.3, 0.5},    {-7.0, -10.0}, {2.0, 2.0},   {2.0001, 5.0},
      {5.0, 5.0},     {5.5, 10.0},   {0.1, 0.2},    {100.0, 200.0}, {0.0123, 0.02},
      {-0.04, -0.05}, {3e7, 5e7},    {1e-9, 2e-9},
  };
  for (const auto& c : cases) EXPECT_NEAR(NiceCeil(c[0]), c[1], 1e-15 * std::abs(c[1])) << c[0];
}

// The sign stays with the mantissa: -0.0042 is -4.2 * 10^-3. Exact powers such as 1e-3 are
// included because a slightly rounded logarithm could shift the exponent by one.
TEST(SplitDecimal, MantissaInOneToTen) {
  const struct {
    double x, mantissa;
    int exponent;
  } cases[] = {{0.0, 0.0, 0},        {1.0, 1.0, 0},    {12.5, 1.25, 1}, {0.3, 3.0, -1},
               {-0.0042, -4.2, -3}, {0.1, 1.0, -1},   {1e-3, 1.0, -3}, {999.0, 9.99, 2}};
  for (const auto& c : cases) {
    const DecimalSplit split = SplitDecimal(c.x);
    EXPECT_NEAR(split.mantissa, c.mantissa, 1e-14) << c.x;
    EXPECT_EQ(split.exponent, c.exponent) << c.x;
  }
}

// A zero base gives 0 even for exponents 0 and -1, where std::pow gives 1 and infinity. A negative
// base gives |x|^y cos(pi y).
TEST(Power, ZeroNegativeAndPositiveBases) {
  EXPECT_EQ(Power(0.0, 2.5), 0.0);
  EXPECT_EQ(Power(0.0, -1.0), 0.0);
  EXPECT_EQ(Power(0.0, 0.0), 0.0);
  EXPECT_NEAR(Power(-8.0, 1.0 / 3.0), 1.0, 4 * kUlps);  // 2 cos(pi/3)
  EXPECT_NEAR(Power(-2.0, 2.0), 4.0, 8 * kUlps);        // cos(2 pi) = 1
  EXPECT_NEAR(Power(2.0, 0.5), std::sqrt(2.0), 4 * kUlps);
}

// The exponent comes first: IntPower(-2, 4.0) is 1 / (4 * 4) = 0.0625.
TEST(IntPower, RepeatedMultiplication) {
  EXPECT_EQ(IntPower(0, 3.7), 1.0);
  EXPECT_EQ(IntPower(3, -2.0), -8.0);
  EXPECT_EQ(IntPower(-2, 4.0), 0.0625);
  EXPECT_EQ(IntPower(10, 2.0), 1024.0);
}

TEST(GammaInt, FactorialOfOrderMinusOne) {
  EXPECT_EQ(GammaInt(0), 1.0);
  EXPECT_EQ(GammaInt(1), 1.0);
  EXPECT_EQ(GammaInt(2), 1.0);
  EXPECT_EQ(GammaInt(3), 2.0);
  EXPECT_EQ(GammaInt(5), 24.0);
}

TEST(ArcSin, SaturatesAtPlusMinusOne) {
  EXPECT_EQ(ArcSin(1.5), 0.5 * kPi);
  EXPECT_EQ(ArcSin(1.0), 0.5 * kPi);
  EXPECT_EQ(ArcSin(-1.0), -0.5 * kPi);
  EXPECT_EQ(ArcSin(-7.0), -0.5 * kPi);
  EXPECT_NEAR(ArcSin(0.5), kPi / 6.0, 4 * kUlps);
  EXPECT_NEAR(ArcSin(-0.3), std::asin(-0.3), 4 * kUlps);
}

TEST(ElementaryFunctions, HyperbolicTanAndSinc) {
  EXPECT_NEAR(Cosh(0.7), std::cosh(0.7), 4 * kUlps);
  EXPECT_NEAR(Sinh(-0.7), std::sinh(-0.7), 4 * kUlps);
  EXPECT_NEAR(Tan(1.2), std::tan(1.2), 8 * kUlps * std::tan(1.2));
  EXPECT_EQ(Sinc(0.0), 1.0);
  // The true value differs from 1 by x^2 / 6, about 1e-21, which a double cannot resolve, so
  // equality holds.
  EXPECT_EQ(Sinc(9e-11), 1.0);
  EXPECT_NEAR(Sinc(kPi / 2.0), 2.0 / kPi, 4 * kUlps);
}

}  // namespace
}  // namespace zan
