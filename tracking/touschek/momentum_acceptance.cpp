/*
 * Finds how large a momentum deviation a particle scattered at position s survives, by tracking
 * and step halving. A Tracker holds the limits, loss settings and start orbit of the lattice;
 * Search asks it for the start at s and then tries one deviation after another, each with newly
 * compiled steps. TrackMomentumAcceptance shares one constant Tracker among its parallel items and
 * afterwards fills the positions not searched from their predecessors.
 */
#include "tracking/touschek/momentum_acceptance.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "optics/solution/closed_orbit.h"
#include "optics/solution/optics_state.h"
#include "tracking/aperture/acceptance.h"
#include "tracking/core/kick_sequence.h"
#include "tracking/core/track_steps.h"
#include "tracking/core/track_turn.h"

namespace zan {
namespace {

// A deviation beyond the first step by more than this (relative) counts as lost.
constexpr double kStepBound = 1e-9;
// A resolution that is not positive (or not a number) searches down to this step.
constexpr double kFinestResolution = 1e-15;

LimitingApertures Limits(const LatticeModel& model) {
  const LinearAcceptanceResult a =
      LinearAcceptance(model, true, model.glob.defaultApertureX, model.glob.defaultApertureY, 0.0);
  return {a.positionX, a.positionY, a.apertureX, a.apertureY};
}

// The closed orbit at dp/p = 0 at the lattice start of a lattice with misalignments, where its
// scattered particles start; none for a lattice without (they start on the axis) or when the
// orbit is not found.
std::optional<Vector5> StartOrbit(const LatticeModel& model) {
  if (!HasMisalignments(model)) return std::nullopt;
  // The orbit is read back from the global data of the model, so the search runs on a copy and the
  // caller's lattice stays unchanged.
  LatticeModel work = model;
  work.glob.initialOptics.dpp = 0.0;
  OpticsState st;
  st.nonlinearKicks = true;
  if (!FindClosedOrbit(st, work, kPropagateOrbit, 0.0).found) return std::nullopt;
  const OrbitValues& o = work.glob.initialOptics.orbitInitial;
  return Vector5{{o.x, o.xp, o.y, o.yp, 0.0}};
}

struct Tracker {
  // Only a reference: the lattice must outlive the Tracker.
  const LatticeModel& model;
  LimitingApertures limits;
  LossSettings loss;
  int periods;
  std::optional<Vector5> orbit;  // closed orbit at the lattice start

  TrackSteps Steps(double s, double dpp) const {
    return CompileTrackSteps(BuildKickSequence(model, s, dpp, limits), periods, loss);
  }

  // Where a particle scattered at s starts before its momentum changes: on the closed orbit.
  Vector5 StartAt(double s) const {
    Vector5 start{{0.0, 0.0, 0.0, 0.0, 0.0}};
    if (!orbit) return start;
    const KickSequence sequence = BuildKickSequence(model, s, 0.0, limits);
    start = *orbit;
    for (int i = 0; i <= sequence.trackPointIndex; ++i) PassRecord(sequence.records[static_cast<size_t>(i)], start);
    return start;
  }

  bool Survives(const Vector5& start, double s, double dpp, int turns, double nus,
                const std::atomic<bool>* stop) const {
    if (!(dpp > -1.0)) return false;
    TrackSteps steps = Steps(s, dpp);
    Vector5 particle = start;
    particle[4] = dpp;
    for (int i = 0; i < turns; ++i) {
      // A stop also returns false, so callers must test the flag themselves before taking false as
      // a loss.
      if (stop != nullptr && stop->load()) return false;
      // Turn 0 already runs at the full deviation, as cos 0 = 1. Later turns follow the
      // oscillation: with nus = 0.01, turn 50 runs at -dpp. The steps are compiled for one
      // deviation, so they and particle[4] must change together.
      if (nus > 0.0 && i > 0) {
        const double d = dpp * std::cos(2.0 * std::numbers::pi * i * nus);
        if (!(d > -1.0)) return false;
        steps = Steps(s, d);
        particle[4] = d;
      }
      if (TrackOneTurn(steps, particle)) return false;
    }
    return true;
  }
};

Tracker MakeTracker(const LatticeModel& model) {
  return {model, Limits(model),
          {true, model.glob.defaultApertureX / 1000.0, model.glob.defaultApertureY / 1000.0},
          model.glob.periods < 1 ? 1 : model.glob.periods, StartOrbit(model)};
}

double Search(const Tracker& tracker, double s, double step, const AcceptanceSearch& search,
              const std::atomic<bool>* stop, std::vector<AcceptanceTest>& tests) {
  const double bound = std::abs(step) * (1.0 + kStepBound);
  const double resolution = search.resolution > kFinestResolution ? search.resolution : kFinestResolution;
  const Vector5 start = tracker.StartAt(s);
  double delta = 0.0;
  // A loss takes the step back and halves it; a survival keeps both. With step 0.04, resolution
  // 0.008 and a true limit of 0.031: 0.04 is lost, 0.02 survives, 0.04 is lost, 0.03 survives,
  // 0.04 is lost, and the step of 0.005 ends the search at 0.03. If 0.04 survives at once, 0.08
  // exceeds the bound and counts as lost without tracking.
  do {
    if (stop != nullptr && stop->load()) break;
    delta += step;
    bool lost = true;
    if (std::abs(delta) <= bound) {
      lost = !tracker.Survives(start, s, delta, search.turns, search.nus, stop);
      if (stop != nullptr && stop->load()) break;
      tests.push_back({s, delta, lost});
    }
    if (lost) {
      delta -= step;
      step /= 2.0;
    }
  } while (!(std::abs(step) < resolution));
  return delta;
}

}  // namespace

bool SurvivesAtMomentum(const LatticeModel& model, double s, double dpp, int turns, double nus,
                        const std::atomic<bool>* stop) {
  const Tracker tracker = MakeTracker(model);
  return tracker.Survives(tracker.StartAt(s), s, dpp, turns, nus, stop);
}

double SearchAcceptance(const LatticeModel& model, double s, double step, const AcceptanceSearch& search,
                        const std::atomic<bool>* stop, std::vector<AcceptanceTest>& tests) {
  return Search(MakeTracker(model), s, step, search, stop, tests);
}

AcceptanceResult TrackMomentumAcceptance(const LatticeModel& model, const AcceptanceSearch& search,
                                         const ParallelOptions& options) {
  AcceptanceResult result;
  const size_t n = search.s.size();
  result.pos.assign(n, 0.0);
  result.neg.assign(n, 0.0);
  std::vector<size_t> searched;
  for (size_t i = 0; i < n; ++i) {
    // Position 0 has no predecessor to copy from, so it is searched whatever recompute says. With
    // recompute = {0, 1, 0, 0}, positions 0 and 1 are searched, and 2 and 3 take the values of 1.
    if (i == 0 || search.recompute[i]) searched.push_back(i);
  }
  // Sized before the parallel loop, so that each item writes to its own element and nothing
  // reallocates meanwhile.
  result.tests.resize(searched.size());
  const Tracker tracker = MakeTracker(model);
  const int count = static_cast<int>(searched.size());
  const int done = ParallelFor(count, options, [&](int item) {
    const size_t i = searched[static_cast<size_t>(item)];
    std::vector<AcceptanceTest>& tests = result.tests[static_cast<size_t>(item)];
    result.neg[i] = Search(tracker, search.s[i], -search.maLin[i], search, options.stop, tests);
    result.pos[i] = Search(tracker, search.s[i], search.maLin[i], search, options.stop, tests);
  });
  result.complete = done == count && !(options.stop != nullptr && options.stop->load());
  for (size_t i = 1; i < n; ++i) {
    if (!search.recompute[i]) {
      result.pos[i] = result.pos[i - 1];
      result.neg[i] = result.neg[i - 1];
    }
  }
  return result;
}

}  // namespace zan
