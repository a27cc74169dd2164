/*
 * Maps curvatures to unbounded variables and back, and repairs a profile's total angle or its
 * slicing. The optimiser reslices once, converts the curvatures to variables, then for each trial
 * converts back and normalises.
 */
#include "studies/lgb/lgb_variables.h"

#include <cmath>
#include <vector>

namespace zan {

double CurvatureToVariable(double b, const LgbBounds& bounds) {
  const double range = bounds.upper - bounds.lower;
  const double half = range / 2.0;
  const double mid = (bounds.upper + bounds.lower) / 2.0;
  // Exactly on a bound the root below would be zero. With bounds 0 and 1000, b = 0 is moved to
  // 0.001 and gives a finite variable near -250000.
  const double margin = 1e-6 * range;
  const double t = (b - bounds.lower) / range;
  const double inside = (bounds.lower + margin) * (1.0 - t) + (bounds.upper - margin) * t;
  const double y = inside - mid;
  return half * y / std::sqrt(half * half - y * y);
}

double VariableToCurvature(double x, const LgbBounds& bounds) {
  // Keeps x * x from overflowing and an infinite x from turning into NaN.
  if (std::abs(x) >= 1e12) return x > 0.0 ? bounds.upper : bounds.lower;
  const double half = (bounds.upper - bounds.lower) / 2.0;
  const double mid = (bounds.upper + bounds.lower) / 2.0;
  return mid + half * x / std::sqrt(half * half + x * x);
}

void NormaliseLgbAngle(std::span<double> b, std::span<const double> ds, const LgbBounds& bounds,
                       double phi, double length) {
  double angle = 0.0;
  for (size_t i = 0; i < b.size(); ++i) angle += b[i] * ds[i];
  double target = 0.0;
  double f = 0.0;
  if (phi < angle) {
    const double m = bounds.lower * length;
    f = phi <= m ? 1.0 : (phi - angle) / (m - angle);
    target = bounds.lower;
  } else if (phi > angle) {
    const double m = bounds.upper * length;
    // With b = 0.1 throughout, length 0.4, phi 0.07 and upper bound 1, f = 0.03 / 0.36 and every b
    // becomes 0.175. When phi is out of reach f is 1 and all slices sit on the bound. The slice
    // lengths must add up to length for the sum to come out right.
    f = phi < m ? (phi - angle) / (m - angle) : 1.0;
    target = bounds.upper;
  } else {
    return;
  }
  for (double& bi : b) bi += (target - bi) * f;
}

void ResliceEqualAngle(LgbProfile& p, double phi, double length) {
  const size_t n = p.b.size();
  const double dphi = phi / static_cast<double>(n);
  std::vector<double> cumulative(n + 1, 0.0);
  std::vector<double> start(n + 1, 0.0);
  for (size_t k = 0; k < n; ++k) {
    cumulative[k + 1] = cumulative[k] + p.b[k] * p.ds[k];
    start[k + 1] = start[k] + p.ds[k];
  }
  std::vector<double> s(p.s.begin(), p.s.end());
  s[0] = 0.0;
  for (size_t i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) * dphi;
    for (size_t k = 0; k < n; ++k) {
      // A target on an old boundary k + 1 lands on that boundary.
      if (t > cumulative[k] && t <= cumulative[k + 1]) {
        // Interpolates linearly, as angle grows evenly within a slice. Curvatures 0.3 and 0.1 over
        // 0.2 m each, total 0.08, put the middle boundary at 0.133 and give new curvatures 0.3 and
        // 0.15.
        s[i] = start[k] + (t - cumulative[k]) / (cumulative[k + 1] - cumulative[k]) * p.ds[k];
        break;
      }
    }
  }
  s[n] = length;
  for (size_t i = 0; i < n; ++i) {
    p.s[i] = s[i];
    p.ds[i] = s[i + 1] - s[i];
    p.b[i] = dphi / p.ds[i];
  }
  p.s[n] = s[n];
}

}  // namespace zan
