// The tracking set-up: a lattice reduced to kick records at one momentum deviation, with the
// closed orbit, periodic solution, acceptances and optics at the track point that go with it.
// It owns its copy of the lattice model and of the optics state, so the caller's model is never
// changed (closing the set-up "restores" it by construction) and several set-ups can run on
// several threads.
#pragma once

#include "core/model/lattice_model.h"
#include "numerics/matrix5.h"
#include "tracking/aperture/acceptance.h"
#include "tracking/core/kick_sequence.h"
#include "tracking/core/track_steps.h"

namespace zan {

// Optics at the track point.
struct TrackPointValues {
  double betax = 1.0, betay = 1.0, alphax = 0.0, alphay = 0.0;
  double dx = 0.0, dxp = 0.0, dy = 0.0, dyp = 0.0;
  Vector5 orbit;  // closed orbit (x, x', y, y', dp/p)
};

// Kick records rebuilt at another momentum deviation, with the optics at the track point
// propagated through them from the set-up's start values.
struct MomentumKicks {
  TrackSteps steps;
  TrackPointValues trackPoint;
};

struct TrackMomentumResult {
  // No closed orbit or periodic solution at dpp: the acceptances and optics are those of
  // dp/p = 0 while the kick records are still built at dpp.
  bool failed = false;
  double ax = 0.0, ay = 0.0;  // linear acceptances [m rad]
};

class TrackingSetup {
 public:
  // Opens the set-up on a copy of the model; its initial values (Twiss, dispersion, orbit) are
  // the saved start values, the start of every closed-orbit search off momentum.
  explicit TrackingSetup(const LatticeModel& model);

  // Closed orbit and periodic solution at dpp (kicks on), the linear acceptances, the ring
  // tunes, the kick records with the track point s [m] and the loss test, and the optics at the
  // track point. Apertures in mm.
  TrackMomentumResult SetTrackMomentum(double dpp, bool elementApertures, double trackPoint,
                                       double aperxMm, double aperyMm);

  // One ring turn (P passes of the records); true when the particle is lost.
  bool TrackOneTurn(Vector5& particle) const;

  double CoupledAcceptance(bool elementApertures, double r, double aperxMm, double aperyMm) const;

  // The kick records at dpp with the track point, limiting apertures and loss test of the last
  // SetTrackMomentum, and the track-point optics from its start values (closed orbit and
  // periodic solution of that momentum): for studies that track groups of particles at their
  // own dp/p. The set-up itself is not changed.
  MomentumKicks KicksAtMomentum(double dpp) const;

  const KickSequence& Sequence() const { return sequence_; }
  const TrackSteps& Steps() const { return steps_; }
  const TrackPointValues& TrackPoint() const { return trackPoint_; }
  const LinearAcceptanceResult& Acceptance() const { return acceptance_; }
  const LatticeModel& Model() const { return model_; }
  int Periods() const { return model_.glob.periods < 1 ? 1 : model_.glob.periods; }
  // Ring tunes: P times the one-period tunes of the periodic solution.
  double TuneX() const { return tuneX_; }
  double TuneY() const { return tuneY_; }
  double Dpp() const { return dpp_; }
  // Circumference of one period [m], the largest track point.
  double PeriodLength() const;

 private:
  void RingTunes();
  TrackPointValues TrackPointOptics(const KickSequence& sequence, double dpp) const;

  LatticeModel model_;
  TwissValues savedTwiss_;
  OrbitValues savedOrbit_;
  double dpp_ = 0.0;
  double trackPointS_ = 0.0;
  LossSettings loss_;
  KickSequence sequence_;
  TrackSteps steps_;
  TrackPointValues trackPoint_;
  LinearAcceptanceResult acceptance_;
  double tuneX_ = 0.0, tuneY_ = 0.0;
};

}  // namespace zan
