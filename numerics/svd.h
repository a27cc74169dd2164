// Singular value decomposition A = U diag(w) V^T of a general m x n matrix
// (Golub-Reinsch: Householder bidiagonalisation, then implicit-shift QR), and the
// back-substitution x = V diag(1/w) U^T b that gives least-squares solutions.
//
// Matrices are flat row-major arrays: element (i, j), counted from 0, at i * cols + j.
// Used by the orbit correction, the sextupole and octupole correction and PolyFit;
// callers that want a cut-off set the small singular values to exactly 0 themselves.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace zan {

struct SvdDecomposition {
  int rows = 0;                // m
  int cols = 0;                // n
  std::vector<double> u;       // m x n, orthonormal columns where w != 0
  std::vector<double> w;       // n singular values, all >= 0, in no particular order
  std::vector<double> v;       // n x n orthogonal
};

// Decomposes the m x n matrix a (a.size() == m * n, m, n >= 1); m >= n is the normal
// use, m < n works as well (then at least n - m singular values are 0).
// Nothing when the shape does not match. Each singular value gets at most 30 QR sweeps;
// should that not suffice, the values reached stand and nothing is reported.
std::optional<SvdDecomposition> Svd(std::span<const double> a, int m, int n);

// x = V diag(1/w_j) U^T b with every term whose w_j is exactly 0 left out: the
// least-squares solution of minimal norm when the zeroed w_j are the small ones.
// b has m entries; the result has n. An empty result when b has the wrong size.
std::vector<double> SvdSolve(const SvdDecomposition& svd, std::span<const double> b);

}  // namespace zan
