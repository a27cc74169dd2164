// Least-squares polynomial fit through the normal equations, solved by SVD.
#pragma once

#include <span>
#include <vector>

namespace zan {

// Highest polynomial order PolyFit accepts; the normal equations of higher orders are
// hopelessly ill-conditioned in any case.
inline constexpr int kMaxPolyFitOrder = 20;

// Coefficients c[0..order] of the least-squares polynomial y = sum_k c_k x^k through the
// points (x[i], y[i]). The normal equations A c = T with A[r][c] = sum x^(r+c) and
// T[r] = sum y x^r are solved by Svd/SvdSolve without cut-off: with fewer distinct
// abscissae than coefficients, singular values that come out exactly 0 are skipped and
// tiny ones are not, so the coefficients may be huge; no error is reported for that.
// An empty result when x and y differ in length or order is outside 0..kMaxPolyFitOrder.
std::vector<double> PolyFit(std::span<const double> x, std::span<const double> y, int order);

}  // namespace zan
