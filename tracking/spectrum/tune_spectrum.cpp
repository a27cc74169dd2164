/*
 * Turns stored positions into a short list of peaks per plane. The steps depend on each other
 * through the member arrays: StoreTurn fills the turns, SineWindow scales them in place, Compute
 * derives the amplitudes, and FindPeaks reads only those, so it can be repeated with another
 * filter. The last three must be given the same n.
 */
#include "tracking/spectrum/tune_spectrum.h"

#include <cmath>
#include <numbers>

#include "numerics/fft.h"
#include "numerics/special_functions.h"

namespace zan {

bool ValidSpectrumTurns(int n) {
  return n >= kMinSpectrumTurns && n <= kMaxSpectrumTurns && (n & (n - 1)) == 0;
}

void TuneSpectrum::StoreTurn(int i, const Vector5& particle, const Vector5& orbit) {
  if (i < 1 || i > kMaxSpectrumTurns) return;
  turns_[0][static_cast<size_t>(i - 1)] = particle[0] - orbit[0];
  turns_[1][static_cast<size_t>(i - 1)] = particle[2] - orbit[2];
}

void TuneSpectrum::SineWindow(int n) {
  if (n < 1 || n > kMaxSpectrumTurns) return;
  for (int i = 1; i <= n; ++i) {
    // Sampling at i - 0.5 keeps the window symmetric and above zero at both ends: for n = 16,
    // turns 1 and 16 both get sin(pi/32) = 0.098.
    const double w = std::sin(std::numbers::pi * (i - 0.5) / n);
    turns_[0][static_cast<size_t>(i - 1)] *= w;
    turns_[1][static_cast<size_t>(i - 1)] *= w;
  }
}

bool TuneSpectrum::Compute(int n) {
  if (!ValidSpectrumTurns(n)) return false;
  const size_t nn = static_cast<size_t>(n);
  work_.assign(nn, {});
  for (size_t i = 0; i < nn; ++i) work_[i] = {turns_[0][i], turns_[1][i]};
  FftInPlace(work_);
  // X_k = (Z_k + conj Z_(N-k))/2 and Y_k = (Z_k - conj Z_(N-k))/(2i); A_k = (1000 sqrt 2/N)
  // sqrt(|X_k|^2 + |X_(N-k)|^2) = (2000/N)|X_k| inside, (1000 sqrt 2/N)|X_k| at 0 and N/2.
  const double scale = 1414.2135623730950488 / n;
  for (auto& a : amplitude_) a.assign(nn / 2 + 1, 0.0);
  for (size_t k = 0; k <= nn / 2; ++k) {
    const std::complex<double> zk = work_[k];
    // The modulo pairs bin 0 with itself, as index nn would lie past the end.
    const std::complex<double> zm = std::conj(work_[(nn - k) % nn]);
    const std::complex<double> xk = (zk + zm) / 2.0;
    const std::complex<double> yk = (zk - zm) / std::complex<double>(0.0, 2.0);
    if (k == 0 || k == nn / 2) {
      amplitude_[0][k] = scale * std::abs(xk);
      amplitude_[1][k] = scale * std::abs(yk);
    } else {
      // X_(N-k) is the conjugate of X_k for a real signal.
      amplitude_[0][k] = scale * std::sqrt(2.0 * std::norm(xk));
      amplitude_[1][k] = scale * std::sqrt(2.0 * std::norm(yk));
    }
  }
  return true;
}

void TuneSpectrum::FindPeaks(int n, double relativeFilter) {
  for (int plane = 0; plane < 2; ++plane) {
    std::vector<SpectrumPeak>& peaks = peaks_[static_cast<size_t>(plane)];
    peaks.clear();
    largest_[static_cast<size_t>(plane)] = 0.0;
    const std::vector<double>& a = amplitude_[static_cast<size_t>(plane)];
    const int top = n / 2;
    if (static_cast<int>(a.size()) != top + 1 || top < 1) continue;
    // The edge bins use their one neighbour for both sides, so bins 0 and top can be peaks too.
    const auto lower = [&](int k) { return a[static_cast<size_t>(k == 0 ? 1 : k - 1)]; };
    const auto upper = [&](int k) { return a[static_cast<size_t>(k == top ? top - 1 : k + 1)]; };
    std::vector<int> bins;
    for (int k = 0; k <= top; ++k) {
      const double ak = a[static_cast<size_t>(k)];
      if (!(ak > lower(k) && ak > upper(k))) continue;
      size_t at = 0;
      while (at < bins.size() && !(a[static_cast<size_t>(bins[at])] < ak)) ++at;
      if (at >= static_cast<size_t>(kMaxPeaks)) continue;
      bins.insert(bins.begin() + static_cast<long>(at), k);
      if (bins.size() > static_cast<size_t>(kMaxPeaks)) bins.pop_back();
    }
    if (bins.empty()) continue;
    const double largest = a[static_cast<size_t>(bins[0])];
    largest_[static_cast<size_t>(plane)] = largest;
    if (!(largest > 0.0)) continue;
    const auto at = [&](int k) { return a[static_cast<size_t>(k < 0 ? 1 : k)]; };
    for (int k : bins) {
      const double ak = a[static_cast<size_t>(k)];
      if (ak < relativeFilter * largest) break;
      // l is the lower bin of the pair formed by the peak and its larger neighbour. With
      // amplitudes 3 at bin 10 and 1 at bin 11, o = 10 + 2 * 1/4 - 0.5 = 10, and n = 128 gives the
      // frequency 0.078125. At bin 0 the neighbours are equal, so l = -1, which at() mirrors to
      // bin 1; at top the same rule keeps l + 1 in range.
      const int l = upper(k) > lower(k) ? k : k - 1;
      const double o = l + 2.0 * at(l + 1) / (at(l) + at(l + 1)) - 0.5;
      SpectrumPeak p;
      p.bin = k;
      p.frequency = o / n;
      p.amplitude = 2.0 * ak /
                    (Sinc(std::numbers::pi * (k + 0.5 - o)) + Sinc(std::numbers::pi * (k - 0.5 - o)));
      peaks.push_back(p);
    }
  }
}

}  // namespace zan
