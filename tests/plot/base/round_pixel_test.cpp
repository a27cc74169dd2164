// Pixel rounding: to the nearest integer with halves away from zero (as std::lround), inside
// ±1e8, NaN far outside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/base/mapping.h"

namespace zan {
namespace {

TEST(RoundPixel, RoundsAsLroundInsideTheLimits) {
  const double below = std::nextafter(0.5, 0.0);  // 0.49999999999999994
  for (const double p : {0.0, -0.0, below, -below, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 2.4999999, -2.5000001,
                         599.5, 1199.49, -37.7, 99999999.5, -99999999.5, 1e8, -1e8}) {
    EXPECT_EQ(RoundPixel(p), std::lround(p)) << p;
  }
  EXPECT_EQ(RoundPixel(3e8), 100000000);
  EXPECT_EQ(RoundPixel(-std::numeric_limits<double>::infinity()), -100000000);
  EXPECT_EQ(RoundPixel(std::nan("")), -100000000);
}

}  // namespace
}  // namespace zan
