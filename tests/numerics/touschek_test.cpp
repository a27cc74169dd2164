#include "numerics/touschek.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace zan {
namespace {

// The same integral as TouschekCIntegral (lower limit 0.0434 x, upper 1), evaluated
// independently: t = exp(u), 40 panels in u of 20-point Gauss-Legendre each. Converged
// to 1e-12 relative for the x used here (checked by halving the panels).
double ReferenceIntegral(double x) {
  // Nodes and weights of the 20-point Gauss-Legendre rule on [-1, 1], positive half.
  static constexpr std::array<double, 10> kNodes = {
      0.0765265211334973, 0.2277858511416451, 0.3737060887154195, 0.5108670019508271,
      0.6360536807265150, 0.7463319064601508, 0.8391169718222188, 0.9122344282513259,
      0.9639719272779138, 0.9931285991850949};
  static constexpr std::array<double, 10> kWeights = {
      0.1527533871307258, 0.1491729864726037, 0.1420961093183820, 0.1316886384491766,
      0.1181945319615184, 0.1019301198172404, 0.0832767415767048, 0.0626720483341091,
      0.0406014298003869, 0.0176140071391521};
  auto integrand = [x](double u) {
    const double t = std::exp(u);
    return (1.0 / t - 0.5 * std::log(1.0 / t) - 1.0) * std::exp(-x / t) * t;  // dt = t du
  };
  const double lower = std::log(0.0434 * x);
  const int panels = 40;
  const double width = -lower / panels;
  double sum = 0.0;
  for (int k = 0; k < panels; ++k) {
    const double centre = lower + (k + 0.5) * width;
    for (size_t i = 0; i < kNodes.size(); ++i) {
      const double offset = 0.5 * width * kNodes[i];
      sum += 0.5 * width * kWeights[i] * (integrand(centre - offset) + integrand(centre + offset));
    }
  }
  return sum;
}

// Logarithmically spaced arguments from 1e-4 to 20, 20 per decade.
template <typename F>
void ForEachArgument(F f) {
  for (int k = 0; k <= 106; ++k) f(1e-4 * std::pow(10.0, k / 20.0));
}

TEST(TouschekCIntegral, AgreesWithIndependentQuadrature) {
  ForEachArgument([](double x) {
    if (x < 0.001) return;  // the small-x form applies there
    // Simpson stops when two stages agree to 1e-5; its error is then well below that.
    EXPECT_NEAR(TouschekCIntegral(x), ReferenceIntegral(x), 1e-5 * ReferenceIntegral(x)) << x;
  });
}

TEST(TouschekCIntegral, LimitsOfTheRange) {
  EXPECT_EQ(TouschekCIntegral(22.81), 1e-16);
  EXPECT_EQ(TouschekCIntegral(100.0), 1e-16);
  EXPECT_NEAR(TouschekCIntegral(1e-4), std::log(0.5772 / 1e-4) - 1.5, 1e-12);
  // At x = 0.001 the small-x form and the integral meet: measured jump 5.2e-3 in 4.85
  // (1.1e-3 relative).
  EXPECT_NEAR(TouschekCIntegral(std::nextafter(0.001, 0.0)), TouschekCIntegral(0.001), 8e-3);
}

// The fast form is a fit of ln C as a polynomial in ln x. Measured largest relative
// deviation from the integral over 0.0013 ... 10: 2.6e-2 (near x = 5); 4e-2 allows for
// the sampling of the grid.
TEST(TouschekC, FastFormFollowsTheIntegralFrom1e4To20) {
  ForEachArgument([](double x) {
    const double integral = TouschekCIntegral(x);
    EXPECT_NEAR(TouschekC(x), integral, 4e-2 * integral) << x;
  });
  EXPECT_EQ(TouschekC(20.0), TouschekCIntegral(20.0));
  EXPECT_EQ(TouschekC(1e-4), TouschekCIntegral(1e-4));
}

TEST(TouschekC, ContinuousAtTheSeamsOfItsThreeForms) {
  // Jumps measured: 6.8e-3 relative at 0.0013 and 1.3e-2 at 10 (a few parts in a
  // thousand and about one per cent); the bounds allow half as much again.
  const double below = std::nextafter(0.0013, 0.0);
  EXPECT_NEAR(TouschekC(below) / TouschekC(0.0013), 1.0, 1e-2);
  const double above = std::nextafter(10.0, 20.0);
  EXPECT_NEAR(TouschekC(above) / TouschekC(10.0), 1.0, 2e-2);
}

TEST(TouschekC, DecreasesMonotonically) {
  double previous = TouschekC(1e-5);
  ForEachArgument([&previous](double x) {
    const double c = TouschekC(x);
    EXPECT_LT(c, previous) << x;
    previous = c;
  });
}

}  // namespace
}  // namespace zan
