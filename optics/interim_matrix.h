// INTERIM: the Matrix5 operations the optics needs, kept here only until numerics/ provides
// them (MatMul, MatMulUncoupled, MatVecUncoupled, TransformBeta, InvertMatrix, ArcSin).
// After that lands this file is deleted and the callers switch to the numerics versions.
#pragma once

#include <cstddef>  // numerics/matrix5.h uses size_t without including it

#include "numerics/matrix5.h"

namespace zan::interim {

// c = a * b on the full 5x5 (c may alias a or b).
Matrix5 MatMul(const Matrix5& a, const Matrix5& b);

// Product of two uncoupled transfer matrices: writes only c's horizontal block, c(0,4), c(1,4)
// and the vertical block; every other entry of c keeps its value.
void MatMulUncoupled(Matrix5& c, const Matrix5& a, const Matrix5& b);

// (m00 x + m01 x' + m04 d, m10 x + m11 x' + m14 d, m22 y + m23 y', m32 y + m33 y', d).
Vector5 MatVecUncoupled(const Matrix5& m, const Vector5& v);

// s = m b m^T on the two 2x2 blocks only; other entries of s are not written.
void TransformBeta(Matrix5& s, const Matrix5& m, const Matrix5& b);

// In-place inverse of the top-left n x n corner (n <= 5) by LU decomposition with implicit
// partial pivoting; returns false (a unchanged) when a row is all zeros.
bool InvertMatrix(int n, Matrix5& a);

// asin with +-pi/2 for arguments of magnitude >= 1.
double ArcSin(double x);

}  // namespace zan::interim
