// In-place radix-2 fast Fourier transform of complex data.
#pragma once

#include <complex>
#include <vector>

namespace zan {

// Forward transform Z_k = sum_n z_n exp(-2 pi i k n / N) of z (N = z.size(), a power of two):
// bit reversal, then Danielson-Lanczos stages whose twiddle factors follow the trigonometric
// recurrence w := w + w (cos theta - 1, sin theta) (Numerical Recipes, four1).
// Returns false, leaving z untouched, when N is not a power of two.
bool FftInPlace(std::vector<std::complex<double>>& z);

}  // namespace zan
