// Closed forms for tests: the 2x2 transfer matrices of one transverse plane, written out from
// the textbook forms and multiplied as the beam meets the elements (later element on the left).
#pragma once

#include <cmath>

namespace zan::test {

struct M2 {
  double a = 1, b = 0, c = 0, d = 1;
};
inline M2 operator*(const M2& x, const M2& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}
inline M2 DriftMatrix(double l) { return {1, l, 0, 1}; }
inline M2 ThinLens(double k1l) { return {1, 0, -k1l, 1}; }  // focusing for k1l > 0
// A thick element of constant focusing k (k > 0 focuses).
inline M2 Focusing(double k, double l) {
  if (k > 0) {
    const double r = std::sqrt(k);
    return {std::cos(r * l), std::sin(r * l) / r, -r * std::sin(r * l), std::cos(r * l)};
  }
  if (k < 0) {
    const double r = std::sqrt(-k);
    return {std::cosh(r * l), std::sinh(r * l) / r, r * std::sinh(r * l), std::cosh(r * l)};
  }
  return DriftMatrix(l);
}

}  // namespace zan::test
