/*
 * Multiplies, transforms and inverts 5x5 matrices in which indices 0-1 and 2-3 form two planes and
 * column 4 acts on the fifth vector component. MatMul and InvertMatrix use full matrices, while
 * the uncoupled routines and TransformBeta read the planes' own 2x2 blocks and ignore coupling
 * between them. The functions share no state.
 */
#include "optics/interim_matrix.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zan::interim {

Matrix5 MatMul(const Matrix5& a, const Matrix5& b) {
  Matrix5 c;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  }
  return c;
}

// Computes c = a b, taking the last row of both factors as 0 0 0 0 1, hence a04 and a14 are added
// unscaled. Other elements of c keep their values, so the caller must have set them. All factors
// are read before the first write, so c may be a or b.
void MatMulUncoupled(Matrix5& c, const Matrix5& a, const Matrix5& b) {
  const double b00 = b(0, 0), b01 = b(0, 1), b10 = b(1, 0), b11 = b(1, 1);
  const double b04 = b(0, 4), b14 = b(1, 4);
  const double b22 = b(2, 2), b23 = b(2, 3), b32 = b(3, 2), b33 = b(3, 3);
  const double a00 = a(0, 0), a01 = a(0, 1), a10 = a(1, 0), a11 = a(1, 1);
  const double a22 = a(2, 2), a23 = a(2, 3), a32 = a(3, 2), a33 = a(3, 3);
  const double a04 = a(0, 4), a14 = a(1, 4);
  c(0, 0) = a00 * b00 + a01 * b10;
  c(0, 1) = a00 * b01 + a01 * b11;
  c(1, 0) = a10 * b00 + a11 * b10;
  c(1, 1) = a10 * b01 + a11 * b11;
  c(0, 4) = a00 * b04 + a01 * b14 + a04;
  c(1, 4) = a10 * b04 + a11 * b14 + a14;
  c(2, 2) = a22 * b22 + a23 * b32;
  c(2, 3) = a22 * b23 + a23 * b33;
  c(3, 2) = a32 * b22 + a33 * b32;
  c(3, 3) = a32 * b23 + a33 * b33;
}

Vector5 MatVecUncoupled(const Matrix5& m, const Vector5& v) {
  Vector5 r;
  r[0] = m(0, 0) * v[0] + m(0, 1) * v[1] + m(0, 4) * v[4];
  r[1] = m(1, 0) * v[0] + m(1, 1) * v[1] + m(1, 4) * v[4];
  r[2] = m(2, 2) * v[2] + m(2, 3) * v[3];
  r[3] = m(3, 2) * v[2] + m(3, 3) * v[3];
  r[4] = v[4];
  return r;
}

// Forms s = m b m^T for each 2x2 block. A block is read whole before it is written, so s may be b;
// elements outside the blocks stay as they were.
void TransformBeta(Matrix5& s, const Matrix5& m, const Matrix5& b) {
  for (int o = 0; o <= 2; o += 2) {
    const double m00 = m(o, o), m01 = m(o, o + 1), m10 = m(o + 1, o), m11 = m(o + 1, o + 1);
    const double b00 = b(o, o), b01 = b(o, o + 1), b10 = b(o + 1, o), b11 = b(o + 1, o + 1);
    // t = m b
    const double t00 = m00 * b00 + m01 * b10, t01 = m00 * b01 + m01 * b11;
    const double t10 = m10 * b00 + m11 * b10, t11 = m10 * b01 + m11 * b11;
    s(o, o) = t00 * m00 + t01 * m01;
    s(o, o + 1) = t00 * m10 + t01 * m11;
    s(o + 1, o) = t10 * m00 + t11 * m01;
    s(o + 1, o + 1) = t10 * m10 + t11 * m11;
  }
}

// LU factorisation with row pivoting, then one solve per unit vector. A false return, for a zero
// row, leaves a unchanged.
bool InvertMatrix(int n, Matrix5& a) {
  Matrix5 lu = a;
  std::array<int, 5> index{};
  std::array<double, 5> scale{};
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::abs(lu(i, j)));
    if (big == 0.0) return false;
    scale[static_cast<size_t>(i)] = 1.0 / big;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = lu(i, j);
      for (int k = 0; k < i; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      double sum = lu(i, j);
      for (int k = 0; k < j; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
      // Scaling judges a pivot against its own row: rows (10, 1000) and (1, 1) give 0.01 and 1, so
      // the second wins.
      const double figure = scale[static_cast<size_t>(i)] * std::abs(sum);
      if (figure >= big) {
        big = figure;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 0; k < n; ++k) std::swap(lu(imax, k), lu(j, k));
      scale[static_cast<size_t>(imax)] = scale[static_cast<size_t>(j)];
    }
    index[static_cast<size_t>(j)] = imax;
    // Keeps the divisions finite; a singular matrix without a zero row therefore still returns
    // true.
    if (lu(j, j) == 0.0) lu(j, j) = 1e-20;
    if (j != n - 1) {
      const double inv = 1.0 / lu(j, j);
      for (int i = j + 1; i < n; ++i) lu(i, j) *= inv;
    }
  }
  // Starting from a preserves the rows and columns from n on.
  Matrix5 inverse = a;
  for (int col = 0; col < n; ++col) {
    std::array<double, 5> b{};
    b[static_cast<size_t>(col)] = 1.0;
    int first = -1;
    for (int i = 0; i < n; ++i) {
      const int ip = index[static_cast<size_t>(i)];
      double sum = b[static_cast<size_t>(ip)];
      // Replays the row swaps on b during forward substitution.
      b[static_cast<size_t>(ip)] = b[static_cast<size_t>(i)];
      if (first >= 0) {
        for (int k = first; k < i; ++k) sum -= lu(i, k) * b[static_cast<size_t>(k)];
      } else if (sum != 0.0) {
        first = i;
      }
      b[static_cast<size_t>(i)] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
      double sum = b[static_cast<size_t>(i)];
      for (int k = i + 1; k < n; ++k) sum -= lu(i, k) * b[static_cast<size_t>(k)];
      b[static_cast<size_t>(i)] = sum / lu(i, i);
    }
    for (int i = 0; i < n; ++i) inverse(i, col) = b[static_cast<size_t>(i)];
  }
  a = inverse;
  return true;
}

// The early return keeps the root's argument above zero.
double ArcSin(double x) {
  if (std::abs(x) >= 1.0) return x > 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  return std::atan(x / std::sqrt(1.0 - x * x));
}

}  // namespace zan::interim
