#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "numerics/complex.h"
#include "numerics/geometry.h"
#include "numerics/special_functions.h"

namespace zan {
namespace {

// A few roundings of a handful of operations on numbers of order 1.
constexpr double kTolerance = 1e-14;

TEST(Complex, ArithmeticAgreesWithStdComplex) {
  const Complex a = CMake(1.5, -2.0);
  const Complex b = CMake(-0.25, 3.0);
  const std::complex<double> sa(1.5, -2.0), sb(-0.25, 3.0);
  auto expectEq = [](Complex c, std::complex<double> s) {
    EXPECT_NEAR(c.re, s.real(), kTolerance);
    EXPECT_NEAR(c.im, s.imag(), kTolerance);
  };
  expectEq(CAdd(a, b), sa + sb);
  expectEq(CSub(a, b), sa - sb);
  expectEq(CMul(a, b), sa * sb);
  expectEq(CScale(a, -3.0), sa * -3.0);
  EXPECT_NEAR(CAbs(a), 2.5, kTolerance);
  expectEq(CPolar(2.0, 0.3), std::polar(2.0, 0.3));
}

TEST(Complex, ArgumentInZeroToTwoPi) {
  EXPECT_NEAR(CArg(CMake(0.0, -1.0)), 1.5 * kPi, kTolerance);
  EXPECT_NEAR(CArg(CMake(-1.0, -1e-3)), kPi + 1e-3, 1e-9);
}

TEST(Complex, RealPowerOfThePrincipalValue) {
  // (-8)^(1/3) on the principal branch is 2 e^(i pi/3) = 1 + i sqrt(3).
  const Complex root = CPow(CMake(-8.0, 0.0), 1.0 / 3.0);
  EXPECT_NEAR(root.re, 1.0, kTolerance);
  EXPECT_NEAR(root.im, std::sqrt(3.0), kTolerance);
  const Complex square = CPow(CMake(0.0, 1.0), 2.0);
  EXPECT_NEAR(square.re, -1.0, kTolerance);
  EXPECT_NEAR(square.im, 0.0, kTolerance);
  EXPECT_EQ(CPow(CMake(0.0, 0.0), 2.0), CMake(0.0, 0.0));
}

TEST(LineCircle, SecantTangentAndMiss) {
  // Horizontal line y = 0.5 through the unit circle: points at 30 and 150 degrees.
  LineCircleIntersection hit = LineCircle(-3.0, 0.5, 0.0, 0.0, 0.0, 1.0);
  ASSERT_EQ(hit.count, 2);
  EXPECT_NEAR(hit.phi1, kPi / 6.0, kTolerance);
  EXPECT_NEAR(hit.phi2, 5.0 * kPi / 6.0, kTolerance);

  // The line y = 1 touches the unit circle at its top: exactly one point.
  const LineCircleIntersection touch = LineCircle(0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
  EXPECT_EQ(touch.count, 1);
  EXPECT_NEAR(touch.phi1, 0.5 * kPi, kTolerance);
  EXPECT_EQ(touch.phi2, 0.0);

  const LineCircleIntersection miss = LineCircle(0.0, 2.0, 0.0, 0.0, 0.0, 1.0);
  EXPECT_EQ(miss.count, 0);
  EXPECT_EQ(miss.phi1, 0.0);
}

TEST(LineCircle, PointsLieOnBothLineAndCircle) {
  const double x1 = 0.3, y1 = -2.0, theta = 1.2, xc = 1.0, yc = 0.5, r = 1.7;
  const LineCircleIntersection hit = LineCircle(x1, y1, theta, xc, yc, r);
  ASSERT_EQ(hit.count, 2);
  for (double phi : {hit.phi1, hit.phi2}) {
    const double px = xc + r * std::cos(phi), py = yc + r * std::sin(phi);
    // Distance of the point from the line.
    EXPECT_NEAR((px - x1) * std::sin(theta) - (py - y1) * std::cos(theta), 0.0, kTolerance);
  }
}

TEST(LineLine, IntersectionAndSignedDistances) {
  // The x axis and the line through (2, 3) pointing down meet at (2, 0).
  const LineLineIntersection cross = LineLine(-1.0, 0.0, 0.0, 2.0, 3.0, -0.5 * kPi);
  ASSERT_TRUE(cross.found);
  EXPECT_NEAR(cross.x, 2.0, kTolerance);
  EXPECT_NEAR(cross.y, 0.0, kTolerance);
  EXPECT_NEAR(cross.distance1, 3.0, kTolerance);
  EXPECT_NEAR(cross.distance2, 3.0, kTolerance);
  // Pointing up instead, the crossing lies behind the second point.
  EXPECT_NEAR(LineLine(-1.0, 0.0, 0.0, 2.0, 3.0, 0.5 * kPi).distance2, -3.0, kTolerance);
}

TEST(LineLine, ParallelLinesAreReported) {
  EXPECT_FALSE(LineLine(0.0, 0.0, 0.4, 1.0, 5.0, 0.4).found);
  EXPECT_FALSE(LineLine(0.0, 0.0, 0.4, 1.0, 5.0, 0.4 + kPi).found);
}

}  // namespace
}  // namespace zan
