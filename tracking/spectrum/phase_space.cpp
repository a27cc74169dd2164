/*
 * Carries one particle through successive runs and turns its stored positions into identified
 * lines. Start sets the particle, each Track continues from where the last one left it but stores
 * its turns from 1 again, and Analyse then works on those turns.
 */
#include "tracking/spectrum/phase_space.h"

namespace zan {

void PhaseSpaceRun::Start(const Vector5& particle) {
  particle_ = particle;
  total_ = 0;
}

TurnsRun PhaseSpaceRun::Track(const TrackingSetup& setup, int n, const std::atomic<bool>* stop,
                              const std::function<void(int, const Vector5&)>& perTurn) {
  TurnsRun run;
  for (int i = 1; i <= n; ++i) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      run.stopped = true;
      break;
    }
    const bool lost = setup.TrackOneTurn(particle_);
    spectrum_.StoreTurn(i, particle_, setup.TrackPoint().orbit);
    if (lost) {
      run.lost = true;
      break;
    }
    run.turns = i;
    if (perTurn) perTurn(i, particle_);
  }
  total_ += run.turns;
  return run;
}

bool PhaseSpaceRun::Analyse(int n, const FftParameters& fft, double qx, double qy, int periods,
                            LineIdentification& lines) {
  // The window scales the stored turns in place, so a second Analyse needs a new Track first;
  // Refilter reuses the amplitudes already computed.
  spectrum_.SineWindow(n);
  if (!spectrum_.Compute(n)) return false;
  Refilter(n, fft, qx, qy, periods, lines);
  return true;
}

void PhaseSpaceRun::Refilter(int n, const FftParameters& fft, double qx, double qy, int periods,
                             LineIdentification& lines) {
  spectrum_.FindPeaks(n, fft.relativeFilter);
  lines = spectrum_.IdentifyLines(n, fft.tolerance, fft.tuneRange, qx, qy, periods);
}

}  // namespace zan
