#include "numerics/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zan {
namespace {

TEST(UniformRandom, FollowsTheStandardEngineBitForBit) {
  // The C++ standard fixes the 10000th output of a default-seeded (5489) mt19937_64 to
  // 9981545732273789042; Next() is its top 53 bits times 2^-53.
  UniformRandom random(5489u);
  double value = 0.0;
  for (int i = 0; i < 10000; ++i) value = random.Next();
  EXPECT_EQ(value, static_cast<double>(9981545732273789042ull >> 11) * 0x1.0p-53);
}

TEST(UniformRandom, SameSeedSameNumbersInZeroToOne) {
  UniformRandom a(77), b(77), c(78);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double x = a.Next();
    EXPECT_EQ(x, b.Next());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    differs = differs || x != c.Next();
  }
  EXPECT_TRUE(differs);
}

// Moments of the standard normal cut at |g| <= c: mean 0 and variance
// 1 - 2 c phi(c) / (2 Phi(c) - 1), 0.290 for c = 1 and 0.774 for c = 2.
TEST(GaussCut, MomentsOfTheTruncatedNormal) {
  const struct {
    double cut, variance;
  } cases[] = {{1.0, 1.0 - 2.0 * 1.0 * 0.24197072451914337 / 0.6826894921370859},
               {2.0, 1.0 - 2.0 * 2.0 * 0.05399096651318806 / 0.9544997361036416},
               {1e6, 1.0}};
  for (const auto& c : cases) {
    UniformRandom random(91);
    const int samples = 100000;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < samples; ++i) {
      const double g = GaussCut(random, c.cut);
      ASSERT_LE(std::abs(g), c.cut);
      sum += g;
      squares += g * g;
    }
    // Five standard errors of the sample mean and variance (sigma^2 sqrt(2 / N) at most).
    EXPECT_NEAR(sum / samples, 0.0, 5.0 * std::sqrt(c.variance / samples)) << c.cut;
    EXPECT_NEAR(squares / samples, c.variance, 5.0 * c.variance * std::sqrt(2.0 / samples))
        << c.cut;
  }
}

TEST(GaussCut, NonPositiveCutGivesZero) {
  UniformRandom random(5);
  EXPECT_EQ(GaussCut(random, 0.0), 0.0);
  EXPECT_EQ(GaussCut(random, -1.0), 0.0);
}

}  // namespace
}  // namespace zan
