/*
 * Solves the lattice at one momentum deviation and derives from it what turn tracking needs.
 * SetTrackMomentum runs the stages in a fixed order: closed orbit and periodic solution,
 * acceptances and tunes, then the kick records, which need the limiting positions of the
 * acceptance, their compiled steps and the track-point optics. The stages share the start values
 * in model_.glob.initialOptics. TrackOneTurn, CoupledAcceptance and KicksAtMomentum work on what
 * the last SetTrackMomentum left, so that call comes first.
 */
#include "tracking/core/tracking_setup.h"

#include "numerics/matrix5_ops.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/solution/optics_state.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"
#include "tracking/core/track_turn.h"

namespace zan {
namespace {

// First-order orbit of an off-momentum particle: a dispersion of 0.5 m at dpp = 0.01 gives x = 5
// mm.
OrbitValues DispersionGuess(const TwissValues& t, double dpp) {
  return {t.etax * dpp, t.etaxp * dpp, t.etay * dpp, t.etayp * dpp};
}

// Closed orbit (with the lattice's misalignments and corrector kicks, which the records of a
// lattice with errors carry too) and periodic solution at dpp.
bool SolvePeriodic(LatticeModel& model, double dpp) {
  OpticsState st;
  st.nonlinearKicks = true;
  model.glob.initialOptics.dpp = dpp;
  // The search comes first because the periodic solution is taken from the matrix accumulated in
  // st.
  if (!FindClosedOrbit(st, model, OrbitErrorFlags(model), dpp).found) return false;
  return PeriodicSolution(model, st.accumulatedMatrix);
}

}  // namespace

TrackingSetup::TrackingSetup(const LatticeModel& model)
    : model_(model),
      savedTwiss_(model.glob.initialOptics.initial),
      savedOrbit_(model.glob.initialOptics.orbitInitial) {}

double TrackingSetup::PeriodLength() const {
  double s = 0.0;
  for (int j = 1; j <= model_.LatticeCount(); ++j) {
    const int e = model_.lattice[static_cast<size_t>(j)].element;
    // A position whose element index is out of range adds no length.
    if (e >= 0 && e < static_cast<int>(model_.latticeElements.size())) {
      s += model_.latticeElements[static_cast<size_t>(e)].length;
    }
  }
  return s;
}

TrackMomentumResult TrackingSetup::SetTrackMomentum(double dpp, bool elementApertures,
                                                    double trackPoint, double aperxMm,
                                                    double aperyMm) {
  TrackMomentumResult result;
  OpticalFunctions& io = model_.glob.initialOptics;
  dpp_ = dpp;
  io.initial = savedTwiss_;
  // Starting from the saved values, not from the last solution, keeps the result independent of
  // the momenta set before.
  io.orbitInitial = dpp != 0.0 ? DispersionGuess(savedTwiss_, dpp) : savedOrbit_;
  if (SolvePeriodic(model_, dpp)) {
    acceptance_ = LinearAcceptance(model_, elementApertures, aperxMm, aperyMm, dpp);
    RingTunes();
  } else {
    // Without a solution at dpp, the optics, acceptances and tunes are worked out at dp/p = 0 from
    // the saved Twiss values and a zero orbit.
    result.failed = true;
    io.initial = savedTwiss_;
    io.orbitInitial = OrbitValues{};
    SolvePeriodic(model_, 0.0);
    acceptance_ = LinearAcceptance(model_, elementApertures, aperxMm, aperyMm, 0.0);
    RingTunes();
    // Only now do the start orbit and io.dpp move to the requested momentum: RingTunes reads
    // io.dpp and had to see 0, while TrackPointOptics below starts from this orbit.
    io.orbitInitial = DispersionGuess(savedTwiss_, dpp);
    io.dpp = dpp;
  }
  result.ax = acceptance_.ax;
  result.ay = acceptance_.ay;
  const LimitingApertures limits{acceptance_.positionX, acceptance_.positionY,
                                 acceptance_.apertureX, acceptance_.apertureY};
  trackPointS_ = trackPoint;
  // The acceptance functions take millimetres, the loss test metres: 25 becomes 0.025.
  loss_ = {elementApertures, aperxMm / 1000.0, aperyMm / 1000.0};
  sequence_ = BuildKickSequence(model_, trackPoint, dpp, limits);
  steps_ = CompileTrackSteps(sequence_, Periods(), loss_);
  trackPoint_ = TrackPointOptics(sequence_, dpp);
  return result;
}

MomentumKicks TrackingSetup::KicksAtMomentum(double dpp) const {
  const LimitingApertures limits{acceptance_.positionX, acceptance_.positionY,
                                 acceptance_.apertureX, acceptance_.apertureY};
  const KickSequence sequence = BuildKickSequence(model_, trackPointS_, dpp, limits);
  return {CompileTrackSteps(sequence, Periods(), loss_), TrackPointOptics(sequence, dpp)};
}

void TrackingSetup::RingTunes() {
  OpticsState st;
  st.nonlinearKicks = true;
  ResetOpticsState(st, model_.glob);
  const double dpp = model_.glob.initialOptics.dpp;
  const int flags = kPropagateOptics | OrbitErrorFlags(model_);
  for (int j = 1; j <= model_.LatticeCount(); ++j) ApplyElement(st, model_, j, flags, dpp);
  // The phases cover one period, so 12 periods of 0.35 give a ring tune of 4.2.
  tuneX_ = Periods() * static_cast<double>(st.phaseX);
  tuneY_ = Periods() * static_cast<double>(st.phaseY);
}

TrackPointValues TrackingSetup::TrackPointOptics(const KickSequence& sequence, double dpp) const {
  const OpticalFunctions& io = model_.glob.initialOptics;
  const TwissValues& t = io.initial;
  Matrix5 b = MakeTwissMatrix(t.betax, t.alphax, t.betay, t.alphay);
  // The fifth entry of 1 makes the dispersion travel like an orbit with dp/p = 1, so the matrix's
  // dispersion column is added in full.
  Vector5 d{{t.etax, t.etaxp, t.etay, t.etayp, 1.0}};
  Vector5 o{{io.orbitInitial.x, io.orbitInitial.xp, io.orbitInitial.y, io.orbitInitial.yp, dpp}};
  // The track-point record itself is included; with index -1 the loop is skipped and the start
  // values are returned.
  for (int i = 0; i <= sequence.trackPointIndex; ++i) {
    const KickRecord& r = sequence.records[static_cast<size_t>(i)];
    TransformBeta(b, r.matrix, b);
    d = MatVecUncoupled(r.matrix, d);
    PassRecord(r, o);
    if (r.type == kKickSextupole) {
      // Feed-down of the sextupole at the orbit: a thin quadrupole of gradient 2 k x_o.
      Matrix5 lens = Matrix5::Identity();
      // These are the slopes of SextupoleKick at y = 0: k = 10 and x_o = 1 mm give -0.02 and
      // +0.02. The kick leaves x unchanged, so o[0] is still the orbit inside the sextupole,
      // although PassRecord has already run.
      lens(1, 0) = -2.0 * r.strength * o[0];
      lens(3, 2) = 2.0 * r.strength * o[0];
      TransformBeta(b, lens, b);
      d = MatVecUncoupled(lens, d);
    }
  }
  // The off-diagonal entries hold minus alpha, hence the sign changes.
  return {b(0, 0), b(2, 2), -b(0, 1), -b(2, 3), d[0], d[1], d[2], d[3], o};
}

bool TrackingSetup::TrackOneTurn(Vector5& particle) const { return zan::TrackOneTurn(steps_, particle); }

double TrackingSetup::CoupledAcceptance(bool elementApertures, double r, double aperxMm,
                                        double aperyMm) const {
  return zan::CoupledAcceptance(model_, elementApertures, r, aperxMm, aperyMm,
                                model_.glob.initialOptics.dpp);
}

}  // namespace zan
