/*
 * Keeps the small ordered set of quantities to optimise and measures how far a scan is from their
 * target polynomials. The usual path is to check quantities into the rows, take A0 from the scan's
 * centre point, and then compute the penalties, which evaluate each target at the scan's momenta.
 * Rows are kept without gaps, with -1 filling the end.
 */
#include "optics/momentum/momentum_targets.h"

#include <algorithm>

namespace zan {

bool MomentumTargets::InSet(int q) const {
  return std::find(rows.begin(), rows.end(), q) != rows.end();
}

int CheckQuantity(MomentumTargets& t, int q, bool on) {
  auto& r = t.rows;
  const auto at = std::find(r.begin(), r.end(), q);
  if (!on) {
    if (at != r.end()) {
      // Closes the gap: {4, 7, 2, -1, -1} without 7 becomes {4, 2, -1, -1, -1}.
      std::move(at + 1, r.end(), at);
      r.back() = -1;
    }
    return -1;
  }
  // A quantity already in the set keeps its row, so the set never holds duplicates.
  if (at != r.end()) return -1;
  const int dropped = r.back();
  // Copies from the back because source and destination overlap; the last entry, saved above, is
  // overwritten.
  std::move_backward(r.begin(), r.end() - 1, r.end());
  r.front() = q;
  return dropped;
}

void SetTargetOrigins(MomentumTargets& t, const MomentumScan& scan) {
  // The point count is odd, so the middle index is dp/p = 0: 51 points give index 25.
  const size_t centre = scan.values.size() / 2;
  if (scan.values.empty() || !scan.valid[centre]) return;
  for (size_t q = 0; q < t.coefficients.size(); ++q) t.coefficients[q][0] = scan.values[centre][q];
}

std::vector<double> TargetValues(const MomentumTargets& t, const MomentumScan& scan, int q, int order) {
  const auto& a = t.coefficients[static_cast<size_t>(q)];
  order = std::clamp(order, 0, kMomentumTargetCoefficients - 1);
  std::vector<double> target(scan.dppPercent.size());
  for (size_t i = 0; i < target.size(); ++i) {
    double v = a[static_cast<size_t>(order)];
    // For order 2 this computes (A2 dp + A1) dp + A0.
    for (int k = order - 1; k >= 0; --k) v = v * scan.dppPercent[i] + a[static_cast<size_t>(k)];
    target[i] = v;
  }
  return target;
}

void ComputePenalties(MomentumTargets& t, const MomentumScan& scan, int order) {
  t.penalty.fill(0.0);
  t.total = 0.0;
  const auto valid = static_cast<double>(std::count(scan.valid.begin(), scan.valid.end(), 1));
  if (valid == 0.0) return;
  // Dividing by the valid share keeps lost points from lowering the penalty: with 34 of 51 points
  // valid the sum is multiplied by 1.5.
  const double share = valid / static_cast<double>(scan.valid.size());
  for (const int q : t.rows) {
    if (q < 0) continue;
    const std::vector<double> target = TargetValues(t, scan, q, order);
    double sum = 0.0;
    for (size_t i = 0; i < target.size(); ++i) {
      if (!scan.valid[i]) continue;
      const double d = target[i] - scan.values[i][static_cast<size_t>(q)];
      sum += d * d;
    }
    t.penalty[static_cast<size_t>(q)] = t.weight[static_cast<size_t>(q)] * sum / share;
    t.total += t.penalty[static_cast<size_t>(q)];
  }
}

}  // namespace zan
