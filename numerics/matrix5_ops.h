// Operations on the 5x5 transfer-matrix storage (see matrix5.h). None of them allocates.
//
// The n x n routines (MatMul, MatVec, VecSub, VecNorm) work on the top-left n x n corner
// (n = 1..5; a larger n counts as 5, a smaller one does nothing) and leave the rest of the
// output untouched. The "uncoupled" routines know that an uncoupled transfer map has only
// a horizontal 2x2 block (rows/columns 0,1), a vertical 2x2 block (rows/columns 2,3) and
// the dispersion column 4; they compute and write only the entries such a map can change,
// which the optics loops rely on.
//
// Every routine may be called with its output aliasing one of its inputs.
#pragma once

#include "numerics/matrix5.h"

namespace zan {

// m = unit matrix.
void Identity5(Matrix5& m);

// c = a * b on the n x n corner.
void MatMul(int n, Matrix5& c, const Matrix5& a, const Matrix5& b);

// y = a * x on the first n components.
void MatVec(int n, Vector5& y, const Matrix5& a, const Vector5& x);

// d[i] = a[i] - b[i] for i < n.
void VecSub(int n, Vector5& d, const Vector5& a, const Vector5& b);

// Euclidean norm of the first n components.
double VecNorm(int n, const Vector5& v);

// Full 5x5 product a * b, transpose, and matrix times vector, as values.
Matrix5 Multiply(const Matrix5& a, const Matrix5& b);
Vector5 Multiply(const Matrix5& a, const Vector5& x);
Matrix5 Transpose(const Matrix5& m);

// Product of two uncoupled transfer maps, c = a * b: writes the horizontal block, the
// vertical block and the dispersion entries c(0,4), c(1,4) only:
//   c(0,4) = a00 b04 + a01 b14 + a04,   c(1,4) = a10 b04 + a11 b14 + a14.
// All other entries of c keep their values.
void MatMulUncoupled(Matrix5& c, const Matrix5& a, const Matrix5& b);

// An uncoupled map applied to v = (x, x', y, y', d):
//   (m00 x + m01 x' + m04 d, m10 x + m11 x' + m14 d, m22 y + m23 y', m32 y + m33 y', d).
// Carries dispersion vectors, orbits and tracked particles.
Vector5 MatVecUncoupled(const Matrix5& m, const Vector5& v);

// Twiss matrix transport s = m * b * m^T, evaluated for the horizontal block (entries
// (0..1, 0..1)) and the vertical block (entries (2..3, 2..3)) only; the other entries of
// s are not written. With b = [[beta, -alpha], [-alpha, gamma]] per plane this carries
// the optical functions through an uncoupled element.
void TransformBeta(Matrix5& s, const Matrix5& m, const Matrix5& b);

}  // namespace zan
