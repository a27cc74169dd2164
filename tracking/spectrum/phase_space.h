// The one-particle run of the phase-space window: a particle tracked N turns at a time with its
// turns stored for the spectrum, and the spectrum analysis of the last N turns. Shared by the
// window, `zan track` and the amplitude scan.
#pragma once

#include <atomic>
#include <functional>

#include "numerics/matrix5.h"
#include "tracking/core/tracking_setup.h"
#include "tracking/spectrum/tune_spectrum.h"

namespace zan {

// The FFT parameters of the window, with its defaults.
struct FftParameters {
  double tuneRange = 0.05;       // largest allowed difference between linear and tracked tune
  double tolerance = 0.001;      // peak identification tolerance
  double threshold = 1e-7;       // display threshold of spectrum amplitudes
  double relativeFilter = 1e-6;  // peaks below this share of the largest are not used
};

struct TurnsRun {
  int turns = 0;       // turns completed in this run (the turn of loss not counted)
  bool lost = false;
  bool stopped = false;
};

class PhaseSpaceRun {
 public:
  // A new particle; the turn total starts again at 0.
  void Start(const Vector5& particle);

  // Up to n turns (at most 2048 are stored for the spectrum), ending at a loss or when `stop`
  // is set (tested once per turn). perTurn(i, particle) follows every surviving turn.
  TurnsRun Track(const TrackingSetup& setup, int n, const std::atomic<bool>* stop = nullptr,
                 const std::function<void(int, const Vector5&)>& perTurn = {});

  // Sine window, spectrum, peaks and line identification of the last n stored turns, compared
  // with the ring tunes qx, qy. False when n is no power of two in 16 .. 2048.
  bool Analyse(int n, const FftParameters& fft, double qx, double qy, int periods,
               LineIdentification& lines);

  // Peaks again with another relative filter, and their identification.
  void Refilter(int n, const FftParameters& fft, double qx, double qy, int periods,
                LineIdentification& lines);

  const Vector5& Particle() const { return particle_; }
  int TotalTurns() const { return total_; }
  const TuneSpectrum& Spectrum() const { return spectrum_; }

 private:
  Vector5 particle_;
  int total_ = 0;
  TuneSpectrum spectrum_;
};

}  // namespace zan
