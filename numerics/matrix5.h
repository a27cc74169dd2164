// Fixed-size linear algebra on the phase-space vector (x [m], x' [rad], y [m], y' [rad], dp/p).
// A Matrix5 is row-major; for transfer maps row 4 is (0,0,0,0,1) and column 4 carries
// the dispersion terms. Uncoupled maps fill only the two 2x2 blocks and column 4.
// The operations (products, the uncoupled products, TransformBeta) are in matrix5_ops.h,
// LU decomposition and inversion in lu.h.
#pragma once

#include <array>
#include <cstddef>

namespace zan {

struct Vector5 {
  std::array<double, 5> v{};

  double& operator[](int i) { return v[static_cast<size_t>(i)]; }
  double operator[](int i) const { return v[static_cast<size_t>(i)]; }
  bool operator==(const Vector5&) const = default;
};

struct Matrix5 {
  std::array<double, 25> a{};

  double& operator()(int row, int col) { return a[static_cast<size_t>(row * 5 + col)]; }
  double operator()(int row, int col) const { return a[static_cast<size_t>(row * 5 + col)]; }
  bool operator==(const Matrix5&) const = default;

  static constexpr Matrix5 Identity() {
    Matrix5 m;
    for (size_t i = 0; i < 5; ++i) m.a[i * 6] = 1.0;
    return m;
  }
};

}  // namespace zan
