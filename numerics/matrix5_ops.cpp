/*
 * Multiplies and transforms small matrices and vectors, either over an n x n corner or over just
 * the blocks of an uncoupled map. The corner routines limit n through ClampSize, and the two
 * Multiply overloads are MatMul and MatVec with n = 5. The uncoupled routines lift 2x2 blocks out
 * with BlockAt, combine them by value and put them back with StoreBlock. Results that may overlap
 * an input are built from copies or locals, and that order must be kept.
 */
#include "numerics/matrix5_ops.h"

#include <algorithm>
#include <cmath>

namespace zan {
namespace {

// An n of 7 becomes 5 and -1 becomes 0, so the loops stay inside the storage; for 0 VecNorm
// returns 0.
int ClampSize(int n) { return std::clamp(n, 0, 5); }

// The 2x2 block whose top-left element is (k, k), k = 0 (horizontal) or 2 (vertical).
struct Block2 {
  double m00, m01, m10, m11;
};

Block2 BlockAt(const Matrix5& m, int k) {
  return {m(k, k), m(k, k + 1), m(k + 1, k), m(k + 1, k + 1)};
}

void StoreBlock(Matrix5& m, int k, const Block2& b) {
  m(k, k) = b.m00;
  m(k, k + 1) = b.m01;
  m(k + 1, k) = b.m10;
  m(k + 1, k + 1) = b.m11;
}

Block2 Product(const Block2& a, const Block2& b) {
  return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
          a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11};
}

// m b m^T for one 2x2 block; b is symmetric in use but not assumed to be.
Block2 Congruence(const Block2& m, const Block2& b) {
  // The second product is written out with m transposed, hence m.m01 in the first entry. For m =
  // [[1, 2], [0, 1]] and b = [[2, 0], [0, 0.5]], mb is [[2, 1], [0, 0.5]] and the result [[4, 1],
  // [1, 0.5]].
  const Block2 mb = Product(m, b);
  return {mb.m00 * m.m00 + mb.m01 * m.m01, mb.m00 * m.m10 + mb.m01 * m.m11,
          mb.m10 * m.m00 + mb.m11 * m.m01, mb.m10 * m.m10 + mb.m11 * m.m11};
}

}  // namespace

void Identity5(Matrix5& m) { m = Matrix5::Identity(); }

void MatMul(int n, Matrix5& c, const Matrix5& a, const Matrix5& b) {
  n = ClampSize(n);
  const Matrix5 left = a;
  const Matrix5 right = b;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += left(i, k) * right(k, j);
      c(i, j) = sum;
    }
  }
}

void MatVec(int n, Vector5& y, const Matrix5& a, const Vector5& x) {
  n = ClampSize(n);
  // y may be x, and writing y[0] would otherwise change the input of the later rows.
  const Vector5 in = x;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += a(i, k) * in[k];
    y[i] = sum;
  }
}

void VecSub(int n, Vector5& d, const Vector5& a, const Vector5& b) {
  n = ClampSize(n);
  for (int i = 0; i < n; ++i) d[i] = a[i] - b[i];
}

double VecNorm(int n, const Vector5& v) {
  n = ClampSize(n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

Matrix5 Multiply(const Matrix5& a, const Matrix5& b) {
  Matrix5 c;
  MatMul(5, c, a, b);
  return c;
}

Vector5 Multiply(const Matrix5& a, const Vector5& x) {
  Vector5 y;
  MatVec(5, y, a, x);
  return y;
}

Matrix5 Transpose(const Matrix5& m) {
  Matrix5 t;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) t(i, j) = m(j, i);
  }
  return t;
}

void MatMulUncoupled(Matrix5& c, const Matrix5& a, const Matrix5& b) {
  const Block2 horizontal = Product(BlockAt(a, 0), BlockAt(b, 0));
  const Block2 vertical = Product(BlockAt(a, 2), BlockAt(b, 2));
  // The last term stands for a(0, 4) * b(4, 4) with b(4, 4) taken as 1. Both sums are formed
  // before StoreBlock, which would overwrite their factors when c is a or b.
  const double d0 = a(0, 0) * b(0, 4) + a(0, 1) * b(1, 4) + a(0, 4);
  const double d1 = a(1, 0) * b(0, 4) + a(1, 1) * b(1, 4) + a(1, 4);
  StoreBlock(c, 0, horizontal);
  StoreBlock(c, 2, vertical);
  c(0, 4) = d0;
  c(1, 4) = d1;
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

void TransformBeta(Matrix5& s, const Matrix5& m, const Matrix5& b) {
  const Block2 horizontal = Congruence(BlockAt(m, 0), BlockAt(b, 0));
  const Block2 vertical = Congruence(BlockAt(m, 2), BlockAt(b, 2));
  StoreBlock(s, 0, horizontal);
  StoreBlock(s, 2, vertical);
}

}  // namespace zan
