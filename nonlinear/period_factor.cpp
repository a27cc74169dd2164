#include "nonlinear/period_factor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zan {

namespace {

constexpr double kPi = std::numbers::pi;
// Below this size of their sine denominators the closed forms lose accuracy to cancellation
// (about 1e-16 divided by it) and the finite sums are taken term by term, up to this many
// periods (a few milliseconds).
constexpr double kNearResonance = 1e-3;
constexpr int kExplicitSumLimit = 1000000;
const Cplx kNoValue{std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::quiet_NaN()};

// e^(2 pi i r k) without the loss of accuracy of 2 pi r k for large k: r reduced to [0, 1).
Cplx Turn(double r, long long k) {
  const double f = r - std::floor(r);
  const double x = f * static_cast<double>(k);
  return std::polar(1.0, 2.0 * kPi * (x - std::floor(x)));
}

}  // namespace

Cplx ExplicitPeriodSum(double r, int periods) {
  Cplx sum = 0.0;
  for (int k = 0; k < periods; ++k) sum += Turn(r, k);
  return sum;
}

Cplx ExplicitPairSum(double r1, double r2, int periods) {
  // sum_q e(q r2) sum_{p<q} e(p r1) - sum_p e(p r1) sum_{q<p} e(q r2), running sums.
  Cplx before1 = 0.0, before2 = 0.0, g = 0.0;
  for (int k = 0; k < periods; ++k) {
    const Cplx e1 = Turn(r1, k), e2 = Turn(r2, k);
    g += e2 * before1 - e1 * before2;
    before1 += e1;
    before2 += e2;
  }
  return g;
}

Cplx PeriodFactorOf(double r, bool zeroOrder, int periods) {
  if (periods == 1) return 1.0;
  if (zeroOrder) return periods == 0 ? 1.0 : static_cast<double>(periods);
  const double g = kPi * r;
  const double s = std::sin(g);
  if (periods == 0) {
    if (std::abs(s) < std::numeric_limits<double>::epsilon()) return kNoValue;
    return {0.5, 0.5 / std::tan(g)};
  }
  if (std::abs(s) < kNearResonance && periods <= kExplicitSumLimit) return ExplicitPeriodSum(r, periods);
  if (s == 0.0) return static_cast<double>(periods);
  const double h = (2.0 * periods - 1.0) * g;
  return Cplx(std::sin(g) + std::sin(h), std::cos(g) - std::cos(h)) / (2.0 * s);
}

Cplx PeriodFactor(int nx, int ny, double qx, double qy, int periods) {
  return PeriodFactorOf(nx * qx + ny * qy, nx == 0 && ny == 0, periods);
}

Cplx PairFactor(double r1, double r2, bool bothZeroOrder, int periods) {
  if (periods == 1) return 0.0;
  if (bothZeroOrder) return periods == 0 ? 1.0 : static_cast<double>(periods);
  const double t = -kPi * r1, u = -kPi * r2;
  const double den = 8.0 * std::sin(t) * std::sin(u) * std::sin(t + u);
  if (periods == 0) {
    const double smallest =
        std::min({std::abs(std::sin(t)), std::abs(std::sin(u)), std::abs(std::sin(t + u))});
    if (smallest < std::numeric_limits<double>::epsilon()) return kNoValue;
    return Cplx(std::sin(2 * u) - std::sin(2 * t), std::cos(2 * t) - std::cos(2 * u)) / den;
  }
  if (std::abs(den) < 8.0 * kNearResonance && periods <= kExplicitSumLimit) {
    return ExplicitPairSum(r1, r2, periods);
  }
  if (den == 0.0) return ExplicitPairSum(r1, r2, periods);
  const double p = periods;
  auto sines = [p](double x, double y) {
    return std::sin(2 * x) - std::sin(-2 * p * x) + std::sin(2 * (1 - p) * x + 2 * y) -
           std::sin(2 * x - 2 * p * (x + y));
  };
  auto cosines = [p](double x, double y) {
    return std::cos(2 * x) - std::cos(-2 * p * x) + std::cos(2 * (1 - p) * x + 2 * y) -
           std::cos(2 * x - 2 * p * (x + y));
  };
  return Cplx(sines(u, t) - sines(t, u), cosines(t, u) - cosines(u, t)) / den;
}

}  // namespace zan
