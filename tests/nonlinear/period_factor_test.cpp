// Period and pair factors against the explicit sums over the periods.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nonlinear/period_factor.h"

namespace zan {
namespace {

// The closed forms lose accuracy like 1e-16/sin(pi r) (pair: over the product of three sines);
// they are used where that is at least 1e-3, so 1e-11 of the sum's size (at most P^2) is ample.
constexpr double kTolerance = 1e-11;

TEST(PeriodFactor, OnePeriodIsOne) {
  for (const double q : {0.1, 0.37, 1.25, 3.5}) {
    EXPECT_EQ(PeriodFactor(1, 0, q, 0.2, 1), Cplx(1.0));
    EXPECT_EQ(PeriodFactor(3, -2, q, 0.2, 1), Cplx(1.0));
    EXPECT_EQ(PairFactor(q, 2 * q, false, 1), Cplx(0.0));
  }
}

TEST(PeriodFactor, ZeroOrderIsThePeriodCount) {
  EXPECT_EQ(PeriodFactor(0, 0, 0.3, 0.7, 32), Cplx(32.0));
  EXPECT_EQ(PeriodFactor(0, 0, 0.3, 0.7, 0), Cplx(1.0));
}

TEST(PeriodFactor, ClosedFormsEqualTheExplicitSums) {
  std::mt19937 random(20261215);
  std::uniform_real_distribution<double> tune(0.0, 3.0);
  std::uniform_int_distribution<int> order(-4, 4);
  int checked = 0;
  for (int periods = 2; periods <= 12; ++periods) {
    for (int trial = 0; trial < 40; ++trial) {
      const double qx = tune(random), qy = tune(random);
      const int nx = order(random), ny = order(random);
      const double r = nx * qx + ny * qy;
      if (nx == 0 && ny == 0) continue;
      const Cplx want = ExplicitPeriodSum(r, periods);
      const Cplx got = PeriodFactor(nx, ny, qx, qy, periods);
      EXPECT_NEAR(got.real(), want.real(), kTolerance * periods) << periods << " " << r;
      EXPECT_NEAR(got.imag(), want.imag(), kTolerance * periods) << periods << " " << r;
      // Pair factor of two monomials of orders (nx, ny) and (ny, nx).
      const double r2 = ny * qx + nx * qy;
      const Cplx pairWant = ExplicitPairSum(r, r2, periods);
      const Cplx pairGot = PairFactor(r, r2, false, periods);
      EXPECT_NEAR(pairGot.real(), pairWant.real(), kTolerance * periods * periods) << periods;
      EXPECT_NEAR(pairGot.imag(), pairWant.imag(), kTolerance * periods * periods) << periods;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

// The explicit pair sum itself, against the double loop that defines it.
TEST(PeriodFactor, ExplicitPairSumIsTheDoubleSum) {
  const double r1 = 0.3817, r2 = -1.2391;
  for (int periods : {2, 5, 9}) {
    Cplx want = 0.0;
    for (int p = 0; p < periods; ++p) {
      for (int q = 0; q < periods; ++q) {
        if (p == q) continue;
        const Cplx e = std::polar(1.0, 2 * M_PI * (p * r1 + q * r2));
        want += p < q ? e : -e;
      }
    }
    const Cplx got = ExplicitPairSum(r1, r2, periods);
    EXPECT_NEAR(got.real(), want.real(), 1e-12);
    EXPECT_NEAR(got.imag(), want.imag(), 1e-12);
  }
}

// On a resonance the finite sums tend to P (every period adds in phase) and the pair sum to
// its value at the resonance; the infinite ring has no finite value there.
TEST(PeriodFactor, OnAResonance) {
  const Cplx onResonance = PeriodFactor(3, 0, 1.0 / 3.0, 0.2, 16);
  EXPECT_NEAR(onResonance.real(), 16.0, 1e-9);
  EXPECT_NEAR(onResonance.imag(), 0.0, 1e-9);
  const Cplx pair = PairFactor(0.5, 1.0, false, 6);
  const Cplx want = ExplicitPairSum(0.5, 1.0, 6);
  EXPECT_NEAR(pair.real(), want.real(), 1e-9);
  EXPECT_NEAR(pair.imag(), want.imag(), 1e-9);
  EXPECT_TRUE(std::isnan(PeriodFactor(2, 0, 0.5, 0.2, 0).imag()));
  EXPECT_TRUE(std::isnan(PairFactor(1.0, 0.25, false, 0).real()));
}

TEST(PeriodFactor, InfiniteRingIsTheResonanceDenominator) {
  const double r = 0.2718;
  const Cplx want = 1.0 / (1.0 - std::polar(1.0, 2 * M_PI * r));
  const Cplx got = PeriodFactorOf(r, false, 0);
  EXPECT_NEAR(got.real(), want.real(), 1e-14);
  EXPECT_NEAR(got.imag(), want.imag(), 1e-14);
}

}  // namespace
}  // namespace zan
