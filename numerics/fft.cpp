/*
 * Reorders the samples by bit-reversed index, then merges transforms of length span into ones of
 * length 2 * span until a single one of length n is left.
 */
#include "numerics/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace zan {

bool FftInPlace(std::vector<std::complex<double>>& z) {
  const size_t n = z.size();
  if (n == 0 || (n & (n - 1)) != 0) return false;
  // j is i with its bits reversed: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 0, j = 0; i < n; ++i) {
    if (j > i) std::swap(z[i], z[j]);
    size_t m = n >> 1;
    // After the last index m reaches 0; without the test m >= 1 the loop would not end.
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (size_t span = 1; span < n; span <<= 1) {
    const double theta = -std::numbers::pi / static_cast<double>(span);
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;  // cos(theta) - 1, without the cancellation
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (size_t m = 0; m < span; ++m) {
      const std::complex<double> w(wr, wi);
      for (size_t i = m; i < n; i += 2 * span) {
        const std::complex<double> t = w * z[i + span];
        z[i + span] = z[i] - t;
        z[i] += t;
      }
      const double old = wr;
      wr += old * wpr - wi * wpi;
      wi += wi * wpr + old * wpi;
    }
  }
  return true;
}

}  // namespace zan
