#include "numerics/svd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zan {
namespace {

// sqrt(a^2 + b^2) without overflow or destructive underflow; 0 for two zeros.
double Hypotenuse(double a, double b) {
  const double x = std::abs(a);
  const double y = std::abs(b);
  if (x > y) return x * std::sqrt(1.0 + (y / x) * (y / x));
  if (y == 0.0) return 0.0;
  return y * std::sqrt(1.0 + (x / y) * (x / y));
}

// |a| with the sign of b (b = 0 counts as positive).
double WithSignOf(double a, double b) { return b >= 0.0 ? std::abs(a) : -std::abs(a); }

// Row-major view of a flat matrix.
class FlatMatrix {
 public:
  FlatMatrix(std::vector<double>& data, int cols) : data_(data), cols_(cols) {}
  double& operator()(int i, int j) {
    return data_[static_cast<size_t>(i) * static_cast<size_t>(cols_) + static_cast<size_t>(j)];
  }

 private:
  std::vector<double>& data_;
  int cols_;
};

constexpr int kMaxSweeps = 30;

// Householder reduction of A (m x n, replaced by the transformations) to bidiagonal form
// with diagonal w and super-diagonal e (e[0] = 0). Returns the norm used by the
// convergence tests: the largest |w_i| + |e_i|.
double Bidiagonalise(FlatMatrix A, int m, int n, std::vector<double>& w, std::vector<double>& e) {
  double g = 0.0, scale = 0.0, anorm = 0.0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    e[static_cast<size_t>(i)] = scale * g;
    g = scale = 0.0;
    // Left transformation: annihilate column i below the diagonal.
    if (i < m) {
      for (int k = i; k < m; ++k) scale += std::abs(A(k, i));
      if (scale != 0.0) {
        double s = 0.0;
        for (int k = i; k < m; ++k) {
          A(k, i) /= scale;
          s += A(k, i) * A(k, i);
        }
        const double f = A(i, i);
        g = -WithSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        A(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          double sum = 0.0;
          for (int k = i; k < m; ++k) sum += A(k, i) * A(k, j);
          const double factor = sum / h;
          for (int k = i; k < m; ++k) A(k, j) += factor * A(k, i);
        }
        for (int k = i; k < m; ++k) A(k, i) *= scale;
      }
    }
    w[static_cast<size_t>(i)] = scale * g;
    g = scale = 0.0;
    // Right transformation: annihilate row i right of the super-diagonal.
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::abs(A(i, k));
      if (scale != 0.0) {
        double s = 0.0;
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        const double f = A(i, l);
        g = -WithSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        A(i, l) = f - g;
        for (int k = l; k < n; ++k) e[static_cast<size_t>(k)] = A(i, k) / h;
        for (int j = l; j < m; ++j) {
          double sum = 0.0;
          for (int k = l; k < n; ++k) sum += A(j, k) * A(i, k);
          for (int k = l; k < n; ++k) A(j, k) += sum * e[static_cast<size_t>(k)];
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::abs(w[static_cast<size_t>(i)]) + std::abs(e[static_cast<size_t>(i)]));
  }
  return anorm;
}

// Builds V (n x n) from the right transformations stored in the rows of A.
void AccumulateRight(FlatMatrix A, FlatMatrix V, int n, const std::vector<double>& e) {
  double g = 0.0;
  int l = n;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        // Double division avoids a possible underflow of A(i, j) * (1 / A(i, l)).
        for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
        for (int j = l; j < n; ++j) {
          double sum = 0.0;
          for (int k = l; k < n; ++k) sum += A(i, k) * V(k, j);
          for (int k = l; k < n; ++k) V(k, j) += sum * V(k, i);
        }
      }
      for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
    }
    V(i, i) = 1.0;
    g = e[static_cast<size_t>(i)];
    l = i;
  }
}

// Turns A into U (m x n) from the left transformations stored in its columns.
void AccumulateLeft(FlatMatrix A, int m, int n, const std::vector<double>& w) {
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    const int l = i + 1;
    double g = w[static_cast<size_t>(i)];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double sum = 0.0;
        for (int k = l; k < m; ++k) sum += A(k, i) * A(k, j);
        const double f = (sum / A(i, i)) * g;
        for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }
}

// Rotates columns p and q of an r-row matrix M by the Givens rotation (c, s).
void RotateColumns(FlatMatrix M, int rows, int p, int q, double c, double s) {
  for (int j = 0; j < rows; ++j) {
    const double y = M(j, p);
    const double z = M(j, q);
    M(j, p) = y * c + z * s;
    M(j, q) = z * c - y * s;
  }
}

// Diagonalises the bidiagonal form (w, e) by implicit-shift QR sweeps, applying the
// rotations to U (m x n) and V (n x n). Negative singular values are made positive by
// negating the matching column of V.
void Diagonalise(FlatMatrix U, FlatMatrix V, int m, int n, std::vector<double>& w,
                 std::vector<double>& e, double anorm) {
  auto W = [&w](int i) -> double& { return w[static_cast<size_t>(i)]; };
  auto E = [&e](int i) -> double& { return e[static_cast<size_t>(i)]; };
  for (int k = n - 1; k >= 0; --k) {
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
      // Find the start l of the unreduced block ending at k; a negligible w(l - 1)
      // means e(l) can be chased out by rotations first.
      int l = k;
      bool cancel = true;
      for (; l >= 0; --l) {
        if (l == 0 || std::abs(E(l)) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::abs(W(l - 1)) + anorm == anorm) break;
      }
      if (cancel) {
        const int nm = l - 1;
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * E(i);
          E(i) = c * E(i);
          if (std::abs(f) + anorm == anorm) break;
          const double g = W(i);
          double h = Hypotenuse(f, g);
          W(i) = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          RotateColumns(U, m, nm, i, c, s);
        }
      }
      const double z = W(k);
      if (l == k) {  // converged
        if (z < 0.0) {
          W(k) = -z;
          for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
        }
        break;
      }
      // Shift from the bottom 2x2 minor, then one QR sweep over l..k.
      double x = W(l);
      const int nm = k - 1;
      double y = W(nm);
      double g = E(nm);
      double h = E(k);
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Hypotenuse(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = E(i);
        y = W(i);
        h = s * g;
        g = c * g;
        double zz = Hypotenuse(f, h);
        E(j) = zz;
        c = f / zz;
        s = h / zz;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        RotateColumns(V, n, j, i, c, s);
        zz = Hypotenuse(f, h);
        W(j) = zz;
        if (zz != 0.0) {
          zz = 1.0 / zz;
          c = f * zz;
          s = h * zz;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        RotateColumns(U, m, j, i, c, s);
      }
      E(l) = 0.0;
      E(k) = f;
      W(k) = x;
    }
  }
}

}  // namespace

std::optional<SvdDecomposition> Svd(std::span<const double> a, int m, int n) {
  if (m < 1 || n < 1 || a.size() != static_cast<size_t>(m) * static_cast<size_t>(n)) {
    return std::nullopt;
  }
  SvdDecomposition svd;
  svd.rows = m;
  svd.cols = n;
  svd.u.assign(a.begin(), a.end());
  svd.w.assign(static_cast<size_t>(n), 0.0);
  svd.v.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  std::vector<double> e(static_cast<size_t>(n), 0.0);
  FlatMatrix U(svd.u, n);
  FlatMatrix V(svd.v, n);
  const double anorm = Bidiagonalise(U, m, n, svd.w, e);
  AccumulateRight(U, V, n, e);
  AccumulateLeft(U, m, n, svd.w);
  Diagonalise(U, V, m, n, svd.w, e, anorm);
  return svd;
}

std::vector<double> SvdSolve(const SvdDecomposition& svd, std::span<const double> b) {
  const auto m = static_cast<size_t>(svd.rows);
  const auto n = static_cast<size_t>(svd.cols);
  if (b.size() != m || svd.u.size() != m * n || svd.w.size() != n || svd.v.size() != n * n) {
    return {};
  }
  std::vector<double> projection(n, 0.0);  // diag(1/w) U^T b
  for (size_t j = 0; j < n; ++j) {
    if (svd.w[j] == 0.0) continue;
    double sum = 0.0;
    for (size_t i = 0; i < m; ++i) sum += svd.u[i * n + j] * b[i];
    projection[j] = sum / svd.w[j];
  }
  std::vector<double> x(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += svd.v[i * n + j] * projection[j];
    x[i] = sum;
  }
  return x;
}

}  // namespace zan

