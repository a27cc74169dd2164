/*
 * Arithmetic on small matrices passed by reference and returned by value, so arguments stay
 * unchanged and calls can be nested. Sums and differences share one elementwise helper and matrix
 * products one triple loop. Block and Assemble take a 4x4 matrix apart and put it together. The
 * inverse borrows the 5x5 storage: embed, invert the leading 4x4 part, split.
 */
#include "numerics/small_matrices.h"

#include "numerics/lu.h"

namespace zan {
namespace {

// Applies op to every pair of elements (elementwise operations of equal-sized arrays).
template <typename M, typename Op>
M Elementwise(const M& a, const M& b, Op op) {
  M c;
  for (size_t i = 0; i < a.a.size(); ++i) c.a[i] = op(a.a[i], b.a[i]);
  return c;
}

// N must be the row length of M, since it bounds every index: 2 for Matrix2, 4 for Matrix4.
template <typename M, int N>
M Product(const M& a, const M& b) {
  M c;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  }
  return c;
}

int BlockOffset(int index) { return index < 3 ? 0 : 2; }

}  // namespace

Matrix2 Zero2() { return Matrix2{}; }
Matrix2 Identity2() { return Matrix2{{1.0, 0.0, 0.0, 1.0}}; }

Matrix2 Add(const Matrix2& a, const Matrix2& b) {
  return Elementwise(a, b, [](double x, double y) { return x + y; });
}

Matrix2 Subtract(const Matrix2& a, const Matrix2& b) {
  return Elementwise(a, b, [](double x, double y) { return x - y; });
}

Matrix2 Multiply(const Matrix2& a, const Matrix2& b) { return Product<Matrix2, 2>(a, b); }

Matrix2 Scale(const Matrix2& a, double s) {
  Matrix2 c;
  for (size_t i = 0; i < a.a.size(); ++i) c.a[i] = s * a.a[i];
  return c;
}

double Determinant(const Matrix2& a) { return a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0); }
double Trace(const Matrix2& a) { return a(0, 0) + a(1, 1); }

Matrix2 SymplecticConjugate(const Matrix2& a) {
  return Matrix2{{a(1, 1), -a(0, 1), -a(1, 0), a(0, 0)}};
}

Matrix4 Identity4() {
  // The elements start at zero, so setting the diagonal is enough.
  Matrix4 m;
  for (int i = 0; i < 4; ++i) m(i, i) = 1.0;
  return m;
}

Matrix4 Subtract(const Matrix4& a, const Matrix4& b) {
  return Elementwise(a, b, [](double x, double y) { return x - y; });
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) { return Product<Matrix4, 4>(a, b); }

Vector4 Multiply(const Matrix4& a, const Vector4& x) {
  Vector4 y{};
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += a(i, k) * x[static_cast<size_t>(k)];
    y[static_cast<size_t>(i)] = sum;
  }
  return y;
}

std::optional<Matrix4> Inverse(const Matrix4& a) {
  Matrix5 work = EmbedInMatrix5(a);
  // Size 4 limits the inversion to the corner holding a; the fifth row and column are padding.
  if (!InvertMatrix(4, work)) return std::nullopt;
  return SplitMatrix5(work).transverse;
}

Matrix2 Block(const Matrix4& a, int row, int col) {
  const int r = BlockOffset(row);
  const int c = BlockOffset(col);
  return Matrix2{{a(r, c), a(r, c + 1), a(r + 1, c), a(r + 1, c + 1)}};
}

Matrix4 Assemble(const Matrix2& m11, const Matrix2& m12, const Matrix2& m21,
                 const Matrix2& m22) {
  Matrix4 m;
  const Matrix2* blocks[2][2] = {{&m11, &m12}, {&m21, &m22}};
  for (int i = 0; i < 4; ++i) {
    // Halves pick the block and remainders the element in it: (3, 0) reads m21(1, 0).
    for (int j = 0; j < 4; ++j) m(i, j) = (*blocks[i / 2][j / 2])(i % 2, j % 2);
  }
  return m;
}

Matrix5 EmbedInMatrix5(const Matrix4& a) {
  Matrix5 m = Matrix5::Identity();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m(i, j) = a(i, j);
  }
  return m;
}

Matrix5Parts SplitMatrix5(const Matrix5& m) {
  Matrix5Parts parts;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) parts.transverse(i, j) = m(i, j);
    // Row 4 of m is dropped, and EmbedInMatrix5 puts zeros in column 4, so embedding the
    // transverse part again loses the dispersion.
    parts.dispersion[static_cast<size_t>(i)] = m(i, 4);
  }
  return parts;
}

}  // namespace zan
