// The radix-2 FFT against the direct sum of the discrete Fourier transform.
#include "numerics/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zan {
namespace {

TEST(Fft, EqualsTheDirectTransform) {
  for (size_t n : {1u, 2u, 8u, 64u, 1024u}) {
    std::vector<std::complex<double>> z(n);
    for (size_t i = 0; i < n; ++i) z[i] = {std::sin(0.37 * i + 0.1 * i * i), std::cos(1.3 * i)};
    std::vector<std::complex<double>> f = z;
    ASSERT_TRUE(FftInPlace(f));
    for (size_t k = 0; k < n; ++k) {
      std::complex<double> sum;
      for (size_t i = 0; i < n; ++i) {
        sum += z[i] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i % n) / n);
      }
      // Rounding of log2(N) stages and of the trigonometric recurrence.
      EXPECT_NEAR(std::abs(f[k] - sum), 0.0, 1e-12 * n) << n << " " << k;
    }
  }
}

TEST(Fft, RefusesLengthsThatAreNotPowersOfTwo) {
  std::vector<std::complex<double>> z(12, {1.0, 0.0});
  EXPECT_FALSE(FftInPlace(z));
  EXPECT_EQ(z[0], std::complex<double>(1.0, 0.0));
  std::vector<std::complex<double>> none;
  EXPECT_FALSE(FftInPlace(none));
}

}  // namespace
}  // namespace zan
