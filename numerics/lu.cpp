/*
 * Factors a small matrix in place into two triangular parts and uses them to solve or invert.
 * LuDecompose has to run first, because LuSolve needs both the overwritten matrix and the row
 * swaps in index, for the same n. InvertMatrix factors a copy and solves for one unit vector per
 * column, so its argument is written only once the factorisation has succeeded.
 */
#include "numerics/lu.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan {
namespace {

// Replacement of a zero pivot: small enough not to disturb a regular matrix, large
// enough to keep the divisions finite.
constexpr double kTinyPivot = 1e-20;

}  // namespace

LuDecomposition LuDecompose(int n, Matrix5& a) {
  LuDecomposition result;
  if (n < 1 || n > 5) {
    result.singular = true;
    return result;
  }
  std::array<double, 5> scale{};
  for (int i = 0; i < n; ++i) {
    double largest = 0.0;
    for (int j = 0; j < n; ++j) largest = std::max(largest, std::abs(a(i, j)));
    // This loop finishes before the first write to a, which is why a zero row leaves the matrix
    // unchanged.
    if (largest == 0.0) {
      result.singular = true;
      return result;
    }
    scale[static_cast<size_t>(i)] = 1.0 / largest;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = a(i, j);
      for (int k = 0; k < i; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    double best = 0.0;
    int pivotRow = j;
    for (int i = j; i < n; ++i) {
      double sum = a(i, j);
      for (int k = 0; k < j; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
      // Rows (2, 100) and (1, 1) have merits 0.02 and 1 in column 0, so the second becomes the
      // pivot row although 2 is larger.
      const double merit = scale[static_cast<size_t>(i)] * std::abs(sum);
      if (merit >= best) {
        best = merit;
        pivotRow = i;
      }
    }
    if (pivotRow != j) {
      for (int k = 0; k < n; ++k) std::swap(a(pivotRow, k), a(j, k));
      result.parity = -result.parity;
      // Only the row moved down needs its scale kept; later columns look for pivots below row j.
      scale[static_cast<size_t>(pivotRow)] = scale[static_cast<size_t>(j)];
    }
    result.index[static_cast<size_t>(j)] = pivotRow;
    if (a(j, j) == 0.0) a(j, j) = kTinyPivot;
    if (j != n - 1) {
      const double inverse = 1.0 / a(j, j);
      for (int i = j + 1; i < n; ++i) a(i, j) *= inverse;
    }
  }
  return result;
}

void LuSolve(int n, const Matrix5& lu, const LuPivots& index, Vector5& b) {
  if (n < 1 || n > 5) return;
  // Forward substitution in pivot order; `first` is the first non-zero entry of b, so
  // the leading zeros of a unit vector cost nothing.
  int first = -1;
  for (int i = 0; i < n; ++i) {
    const int p = index[static_cast<size_t>(i)];
    double sum = b[p];
    // Repeats the swap made in the decomposition, moving the displaced entry down to p, where a
    // later turn picks it up.
    b[p] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= lu(i, j) * b[j];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= lu(i, j) * b[j];
    b[i] = sum / lu(i, i);
  }
}

bool InvertMatrix(int n, Matrix5& a) {
  Matrix5 lu = a;
  const LuDecomposition decomposition = LuDecompose(n, lu);
  if (decomposition.singular) return false;
  for (int j = 0; j < n; ++j) {
    Vector5 column;
    column[j] = 1.0;
    LuSolve(n, lu, decomposition.index, column);
    for (int i = 0; i < n; ++i) a(i, j) = column[i];
  }
  return true;
}

}  // namespace zan
