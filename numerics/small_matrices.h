// 2x2 and 4x4 matrices for the coupling analysis: the 4x4 transverse one-turn map and its
// 2x2 blocks, with the conversions to and from the 5x5 transfer-matrix storage.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "numerics/matrix5.h"

namespace zan {

struct Matrix2 {
  std::array<double, 4> a{};  // row-major

  double& operator()(int row, int col) { return a[static_cast<size_t>(row * 2 + col)]; }
  double operator()(int row, int col) const { return a[static_cast<size_t>(row * 2 + col)]; }
  bool operator==(const Matrix2&) const = default;
};

struct Matrix4 {
  std::array<double, 16> a{};  // row-major

  double& operator()(int row, int col) { return a[static_cast<size_t>(row * 4 + col)]; }
  double operator()(int row, int col) const { return a[static_cast<size_t>(row * 4 + col)]; }
  bool operator==(const Matrix4&) const = default;
};

using Vector4 = std::array<double, 4>;

Matrix2 Zero2();
Matrix2 Identity2();
Matrix2 Add(const Matrix2& a, const Matrix2& b);
Matrix2 Subtract(const Matrix2& a, const Matrix2& b);
Matrix2 Multiply(const Matrix2& a, const Matrix2& b);
Matrix2 Scale(const Matrix2& a, double s);
double Determinant(const Matrix2& a);  // a00 a11 - a01 a10
double Trace(const Matrix2& a);
// Symplectic conjugate [[a11, -a01], [-a10, a00]]: the inverse of a matrix of
// determinant 1, and det(a) times the inverse in general.
Matrix2 SymplecticConjugate(const Matrix2& a);

Matrix4 Identity4();
Matrix4 Subtract(const Matrix4& a, const Matrix4& b);
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Vector4 Multiply(const Matrix4& a, const Vector4& x);
// Inverse through InvertMatrix on a 5x5 unit matrix holding a; nothing for a matrix
// with a zero row.
std::optional<Matrix4> Inverse(const Matrix4& a);

// The 2x2 block of a whose top-left element is (row, col), counted from 1 as in the
// usual block notation: row, col are 1 or 3 (other values are taken as 1 below 3, else 3).
Matrix2 Block(const Matrix4& a, int row, int col);
// The 4x4 matrix [[m11, m12], [m21, m22]] of four 2x2 blocks.
Matrix4 Assemble(const Matrix2& m11, const Matrix2& m12, const Matrix2& m21,
                 const Matrix2& m22);

// A 5x5 unit matrix with a in its top-left 4x4 corner.
Matrix5 EmbedInMatrix5(const Matrix4& a);
// The top-left 4x4 corner of m and the first four entries of its column 4 (dispersion).
struct Matrix5Parts {
  Matrix4 transverse;
  Vector4 dispersion{};
};
Matrix5Parts SplitMatrix5(const Matrix5& m);

}  // namespace zan
