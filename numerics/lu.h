// LU decomposition (Crout's method with implicit partial pivoting) and inversion of the
// n x n corner of a Matrix5 storage, n = 1..5. No allocation.
#pragma once

#include <array>

#include "numerics/matrix5.h"

namespace zan {

// Row interchanges of a decomposition: row k was swapped with row index[k].
using LuPivots = std::array<int, 5>;

struct LuDecomposition {
  bool singular = false;  // a row of zeros (or n outside 1..5); the matrix is untouched
  double parity = 1.0;    // +1 or -1: even or odd number of row interchanges
  LuPivots index{};
};

// Replaces the n x n corner of a by its LU decomposition (L below the diagonal with unit
// diagonal implied, U on and above it, rows permuted as recorded in index).
// Each row is scaled by 1 / its largest absolute element for the pivot choice. A row of
// zeros reports singular at once with a unchanged. A pivot of exactly 0 (singular matrix
// without a zero row) is replaced by 1e-20, so the decomposition and everything built on
// it stays finite though meaningless.
LuDecomposition LuDecompose(int n, Matrix5& a);

// Solves A x = b with the decomposition lu of A (from LuDecompose, same n); b is
// replaced by x.
void LuSolve(int n, const Matrix5& lu, const LuPivots& index, Vector5& b);

// Inverts the n x n corner of a in place. Returns false when the matrix has a zero row;
// a is then unchanged. Entries outside the n x n corner are never changed.
[[nodiscard]] bool InvertMatrix(int n, Matrix5& a);

}  // namespace zan
