// Tunes from turn-by-turn positions: a sine-windowed FFT of x and y, peak search with two-bin
// interpolation, and the identification of the lines as combinations m Qx + n Qy with the
// resonance that drives them.
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "numerics/matrix5.h"

namespace zan {

inline constexpr int kMaxSpectrumTurns = 2048;
inline constexpr int kMinSpectrumTurns = 16;
inline constexpr int kMaxPeaks = 20;
inline constexpr int kPlaneX = 0;
inline constexpr int kPlaneY = 1;

struct SpectrumPeak {
  int bin = 0;
  double frequency = 0.0;  // interpolated, in units of the revolution frequency (0 .. 0.5)
  double amplitude = 0.0;  // corrected for the window
  std::string label;       // at most 18 characters
  int m = 0, n = 0;        // multiples of Qx and Qy after the resonance attribution
  int harmonic = 0;
  char marker = ' ';
  int style = 0;           // ResonanceStyle
  bool main = false;
};

// The smallest betatron line that gives a tune [mm]: motion below 0.1 nm about the closed
// orbit is rounding noise (or no motion at all), and its spectrum has no tune to tell.
inline constexpr double kTuneLineFloorMm = 1e-7;

// Tracked ring tunes (integer part from the linear tunes); none for a plane without a betatron
// line, i.e. whose lines are all the zero-frequency (offset) line or below kTuneLineFloorMm.
struct LineIdentification {
  std::optional<double> tuneX, tuneY;
  bool inRange = false;  // every tracked tune within the tune range of its linear tune
  bool found = false;    // both planes have a main line
};

// Why a plane has no tracked tune, for the messages of the windows and commands.
std::string NoTuneMessage(int plane);

// Display style of a resonance line: 0 when m + n < 2; else bit 0 set for odd n, bit 1 set when
// the harmonic h is not a multiple of the periodicity and m + n >= 3.
int ResonanceStyle(int m, int n, int harmonic, int periods);

// The text of a combination m Qx + n Qy, as the line labels show it ("2 Qx -  Qy", "Offset").
std::string CombinationText(int m, int n);

// True for N a power of two in 16 .. 2048.
bool ValidSpectrumTurns(int n);

class TuneSpectrum {
 public:
  // Stores x and y of turn i (1-based, at most 2048) about the closed orbit `orbit`, so that the
  // spectrum is that of the betatron motion; other i are ignored.
  void StoreTurn(int i, const Vector5& particle, const Vector5& orbit);
  // Multiplies turns 1..N by sin(pi (i - 0.5)/N).
  void SineWindow(int n);
  // Amplitude spectra of x and y for bins 0..N/2 from one complex FFT of x + i y. Returns
  // false (nothing computed) unless N is a power of two in 16 .. 2048.
  bool Compute(int n);
  // Local maxima in order of decreasing amplitude (at most 20), the leading ones not below
  // relativeFilter times the largest kept, with interpolated frequency and amplitude.
  void FindPeaks(int n, double relativeFilter);
  // Main lines, tracked tunes, labels and markers; qx, qy the ring tunes compared with. The main
  // line of a plane is its largest line away from frequency 0 (at least one bin from it) and
  // not below kTuneLineFloorMm; a plane without one has no tune and its lines stay unnamed.
  LineIdentification IdentifyLines(int n, double tolerance, double tuneRange, double qx, double qy,
                                   int periods);

  const std::vector<double>& Amplitudes(int plane) const { return amplitude_[static_cast<size_t>(plane)]; }
  const std::vector<SpectrumPeak>& Peaks(int plane) const { return peaks_[static_cast<size_t>(plane)]; }
  double Largest(int plane) const { return largest_[static_cast<size_t>(plane)]; }

 private:
  std::array<std::vector<double>, 2> turns_{std::vector<double>(kMaxSpectrumTurns),
                                            std::vector<double>(kMaxSpectrumTurns)};
  std::vector<std::complex<double>> work_;
  std::array<std::vector<double>, 2> amplitude_;
  std::array<std::vector<SpectrumPeak>, 2> peaks_;
  std::array<double, 2> largest_{0.0, 0.0};
};

}  // namespace zan
