/*
 * Gathers power sums in one pass over the points, builds the normal matrix from them and leaves
 * the solution to Svd and SvdSolve.
 */
#include "numerics/polyfit.h"

#include "numerics/svd.h"

namespace zan {

std::vector<double> PolyFit(std::span<const double> x, std::span<const double> y, int order) {
  if (x.size() != y.size() || order < 0 || order > kMaxPolyFitOrder) return {};
  const auto size = static_cast<size_t>(order) + 1;
  // The matrix entry at (r, c) is S_(r+c), so the sums go up to twice the order: order 2 needs S_0
  // to S_4.
  std::vector<double> powerSums(2 * size - 1, 0.0);  // S_k = sum x_i^k
  std::vector<double> rhs(size, 0.0);                // T_k = sum y_i x_i^k
  for (size_t i = 0; i < x.size(); ++i) {
    double power = 1.0;
    for (size_t k = 0; k < powerSums.size(); ++k) {
      powerSums[k] += power;
      if (k < size) rhs[k] += y[i] * power;
      power *= x[i];
    }
  }
  std::vector<double> normal(size * size);
  for (size_t r = 0; r < size; ++r) {
    for (size_t c = 0; c < size; ++c) normal[r * size + c] = powerSums[r + c];
  }
  const auto svd = Svd(normal, static_cast<int>(size), static_cast<int>(size));
  return SvdSolve(*svd, rhs);
}

}  // namespace zan
