/*
 * Runs the matching iteration on a live lattice model. The constructor checks the settings and
 * records the starting knobs; each step then evaluates the section, perturbs the knobs one at a
 * time for the sensitivities, solves for a knob change and applies part of it. Evaluation borrows
 * the model's initial optics and puts them back, whereas knob changes stay in the model until
 * Finish sets the best values or Reset the starting ones. The flags for a lost solution, a
 * singular system and a stop request, together with dK_, decide both when stepping ends and which
 * outcome is reported.
 */
#include "optics/matching/match.h"

#include <algorithm>
#include <cmath>

#include "optics/maps/apply_element.h"
#include "optics/maps/element_expressions.h"
#include "optics/matching/match_knobs.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

namespace {

constexpr double kRelativeStep = 1e-7;  // finite-difference step per unit of knob value
// Absolute floor for a pivot, next to the relative one below.
constexpr double kTinyPivot = 1e-20;
// A pivot this small against its row is rounding of an exactly dependent row (two knobs of
// identical effect give identical columns); elimination would divide by noise.
constexpr double kRelativePivot = 1e-12;

// Written as a negated comparison so that a NaN step counts as having run off; exactly 1000, the
// value before the first step, does not.
bool RanOff(double dK) { return !(std::abs(dK) <= kMatchStartBestDK); }

}  // namespace

int MatchSettings::TargetCount() const {
  return static_cast<int>(std::count(selected.begin(), selected.end(), true));
}

std::string MatchSettingsError(const MatchSettings& settings) {
  const int nT = settings.TargetCount();
  const int nK = static_cast<int>(settings.knobs.size());
  if (nT == 0) return "no target selected";
  if (nT > nK) {
    return std::to_string(nT) + " targets but only " + std::to_string(nK) +
           " knobs: at least as many knobs as targets are needed";
  }
  if (nT > kMaxMatchTargets) return "at most " + std::to_string(kMaxMatchTargets) + " targets";
  if (nK > kMaxMatchKnobs) return "at most " + std::to_string(kMaxMatchKnobs) + " knobs";
  if (settings.points.mid < 0) {
    // The mid targets occupy the indices from kMatchMidBetaX to the end of the target list, so
    // this range covers them.
    for (int i = kMatchMidBetaX; i < kMatchTargetCount; ++i) {
      if (settings.selected[static_cast<size_t>(i)]) return "a mid target needs an intermediate point";
    }
  }
  if (settings.points.startKind == MatchStartKind::kSymmetric) {
    for (int i : {kMatchAlphaX, kMatchAlphaY, kMatchDispP}) {
      if (settings.selected[static_cast<size_t>(i)]) {
        return std::string(kMatchTargets[static_cast<size_t>(i)].caption) +
               " is zero at a symmetric matching point and cannot be a target";
      }
    }
  }
  return {};
}

std::string_view MatchOutcomeText(MatchOutcome outcome) {
  switch (outcome) {
    case MatchOutcome::kSuccess: return " Successful termination";
    case MatchOutcome::kIterationFailed: return " Iteration failed  ";
    case MatchOutcome::kSolutionLost: return "Periodic/symmetric solution lost ";
    case MatchOutcome::kRanOff: return " Iteration ran off  ";
    case MatchOutcome::kAborted: return " Iteration aborted  ";
    case MatchOutcome::kSingular: return " Singular sensitivity matrix  ";
    case MatchOutcome::kNoSolution: break;
  }
  return " Apparently a solution does not exist  ";
}

// Settings that fail the check leave the run done from the start, so Step returns at once without
// touching a knob.
MatchRun::MatchRun(LatticeModel& model, MatchSettings settings, const std::atomic<bool>* stop)
    : model_(model), settings_(std::move(settings)), stop_(stop) {
  quiet_.SetSink(&discard_);
  savedOptics_ = model_.glob.initialOptics;
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (settings_.selected[static_cast<size_t>(i)]) targetRows_.push_back(i);
  }
  startKnobs_ = KnobValues(model_, settings_.knobs, quiet_);
  bestKnobs_ = startKnobs_;
  done_ = !MatchSettingsError(settings_).empty();
}

MatchValues MatchRun::CurrentValues() {
  // Must come first: a changed variable knob reaches the elements only through their re-evaluated
  // expressions.
  ReevaluateAfterVariableChange(model_, nullptr);
  const bool periodicFound = model_.flags.periodicFound;
  if (settings_.points.Solved()) {
    ResetOpticsState(st_, model_.glob);
    for (int j = 1; j <= model_.LatticeCount(); ++j) ApplyElement(st_, model_, j, 0, 0.0);
    const bool ok = settings_.points.startKind == MatchStartKind::kPeriodic
                        ? PeriodicSolution(model_, st_.accumulatedMatrix)
                        : SymmetricSolution(model_, st_.accumulatedMatrix);
    // The flag is only set here, not cleared, so a loss at any perturbed point ends the whole
    // step.
    if (!ok) solutionLost_ = true;
    // Selected Twiss targets replace the start values: a converged run makes them periodic.
    TwissValues& t = model_.glob.initialOptics.initial;
    // The order must match target indices 0 to 3, which select the entries below.
    double* start[] = {&t.betax, &t.alphax, &t.betay, &t.alphay};
    for (int i = 0; i < 4; ++i) {
      if (settings_.selected[static_cast<size_t>(i)]) *start[i] = settings_.targets[static_cast<size_t>(i)];
    }
  }
  const MatchValues y = PropagateSection(st_, model_, settings_.points);
  // Putting the initial functions back makes the next evaluation start from the same state, so
  // finite differences compare like with like.
  model_.glob.initialOptics = savedOptics_;
  model_.flags.periodicFound = periodicFound;
  return y;
}

// Column c of the square system belongs to knob chosen[c], and x comes back in that same order.
// Pairing each target row with its largest free sensitivity puts that entry on the diagonal, which
// matters because elimination does not exchange rows. The check that targets do not outnumber
// knobs guarantees enough columns.
bool MatchRun::SolveSquare(const std::vector<std::vector<double>>& s, const MatchValues& y,
                           std::vector<int>& chosen, std::vector<double>& x) const {
  const size_t nT = targetRows_.size();
  const size_t nK = settings_.knobs.size();
  // Greedy choice of the columns, last target row first.
  chosen.assign(nT, -1);
  std::vector<bool> taken(nK, false);
  for (size_t i = nT; i-- > 0;) {
    double largest = -1.0;
    for (size_t j = 0; j < nK; ++j) {
      if (!taken[j] && std::abs(s[i][j]) > largest) {
        largest = std::abs(s[i][j]);
        chosen[i] = static_cast<int>(j);
      }
    }
    taken[static_cast<size_t>(chosen[i])] = true;
  }
  std::vector<std::vector<double>> a(nT, std::vector<double>(nT));
  std::vector<double> b(nT), scale(nT, 0.0);
  for (size_t r = 0; r < nT; ++r) {
    for (size_t c = 0; c < nT; ++c) {
      a[r][c] = s[r][static_cast<size_t>(chosen[c])];
      scale[r] = std::max(scale[r], std::abs(a[r][c]));
    }
    if (scale[r] == 0.0) return false;  // a target no chosen knob moves
    const int t = targetRows_[r];
    b[r] = settings_.targets[static_cast<size_t>(t)] - y[static_cast<size_t>(t)];
  }
  // Forward elimination without row exchanges; the pivots are tested as they are reached.
  for (size_t c = 0; c < nT; ++c) {
    const double pivot = a[c][c];
    // The first test also catches NaN. The second compares with the largest entry of the row
    // before elimination: for a scale of 5, a pivot of 1e-12 is below 5e-12 and is refused.
    if (!(std::abs(pivot) >= kTinyPivot) || std::abs(pivot) < kRelativePivot * scale[c]) return false;
    for (size_t r = c + 1; r < nT; ++r) {
      const double f = a[r][c] / pivot;
      for (size_t k = c; k < nT; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  x.assign(nT, 0.0);
  for (size_t r = nT; r-- > 0;) {
    double sum = b[r];
    for (size_t k = r + 1; k < nT; ++k) sum -= a[r][k] * x[k];
    x[r] = sum / a[r][r];
  }
  return true;
}

void MatchRun::ApplyStep(int knob, double delta) {
  const int id = settings_.knobs[static_cast<size_t>(knob)];
  double value = KnobValue(model_, id, quiet_) + delta;
  const bool drift = id < kVariableKnobBase &&
                     model_.latticeElements[static_cast<size_t>(id)].kind == kDrift;
  // A drift cannot become shorter than zero, so its actual move may be smaller than delta.
  if (drift && value < 0.0) value = 0.0;
  SetKnob(model_, id, value, quiet_);
}

// The values kept for Values() are those before this step moves the knobs. A lost solution or
// singular system leaves dK_ at its previous value and the knobs unmoved.
bool MatchRun::Step() {
  if (done_) return true;
  const size_t nT = targetRows_.size();
  const size_t nK = settings_.knobs.size();
  const MatchValues y = CurrentValues();
  values_ = y;
  std::vector<std::vector<double>> s(nT, std::vector<double>(nK, 0.0));
  for (size_t j = 0; j < nK && !solutionLost_; ++j) {
    const int id = settings_.knobs[j];
    const double k = KnobValue(model_, id, quiet_);
    const double h = k != 0.0 ? kRelativeStep * std::abs(k) : kRelativeStep;
    SetKnob(model_, id, k + h, quiet_);
    const MatchValues plus = CurrentValues();
    // Putting back the plain value is enough, because the next CurrentValues re-evaluates the
    // expressions before using them.
    SetKnob(model_, id, k, quiet_);
    for (size_t i = 0; i < nT; ++i) {
      const size_t t = static_cast<size_t>(targetRows_[i]);
      s[i][j] = (plus[t] - y[t]) / h;
    }
  }
  std::vector<int> chosen;
  std::vector<double> x;
  if (!solutionLost_) {
    if (nT == 1) {
      size_t best = 0;
      for (size_t j = 1; j < nK; ++j) {
        if (std::abs(s[0][j]) > std::abs(s[0][best])) best = j;
      }
      const size_t t = static_cast<size_t>(targetRows_[0]);
      // All sensitivities zero: no knob moves the target, reported as a singular matrix.
      singular_ = s[0][best] == 0.0;
      if (!singular_) {
        chosen = {static_cast<int>(best)};
        x = {(settings_.targets[t] - y[t]) / s[0][best]};
        // Signed here, unlike the norm used for several targets, hence the absolute values in the
        // tests on dK_.
        dK_ = x[0];
      }
    } else {
      singular_ = !SolveSquare(s, y, chosen, x);
      if (!singular_) {
        double sum = 0.0;
        for (double xi : x) sum += xi * xi;
        // Divided by the target count, not its root: x = (0.3, 0.4) has norm 0.5 and gives dK
        // 0.25.
        dK_ = std::sqrt(sum) / static_cast<double>(nT);
      }
    }
  }
  ++iteration_;
  const bool failed = solutionLost_ || singular_;
  improved_ = false;
  // The count is raised before this test, so with maxIterations 200 the 201st call evaluates but
  // moves nothing and ends the run.
  if (iteration_ <= settings_.maxIterations && !failed) {
    if (std::abs(dK_) < bestDK_) {
      bestDK_ = std::abs(dK_);
      // Saved before the knobs move, because dK_ was computed at these values and not at the ones
      // the step leads to.
      bestKnobs_ = KnobValues(model_, settings_.knobs, quiet_);
      improved_ = true;
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
      ApplyStep(chosen[i], settings_.fraction * x[i]);
    }
  }
  aborted_ = stop_ != nullptr && stop_->load();
  done_ = std::abs(dK_) < settings_.precision || iteration_ > settings_.maxIterations || failed ||
          aborted_ || RanOff(dK_);
  return done_;
}

// If no step improved on the initial limit, the best knobs are still the starting ones, so this
// returns the model to them.
void MatchRun::Finish() {
  SetKnobs(model_, settings_.knobs, bestKnobs_, quiet_);
  const bool lost = solutionLost_;
  values_ = CurrentValues();
  solutionLost_ = lost;  // the outcome is that of the run, not of this evaluation
  done_ = true;
}

void MatchRun::Reset() {
  SetKnobs(model_, settings_.knobs, startKnobs_, quiet_);
  ReevaluateAfterVariableChange(model_, nullptr);
}

// The order settles overlapping endings: a system found singular after the iteration limit is
// reported as a failed iteration. Success needs both failure flags clear, since dK_ may be left
// over from an earlier step.
MatchOutcome MatchRun::Outcome() const {
  if (std::abs(dK_) < settings_.precision && !singular_ && !solutionLost_) return MatchOutcome::kSuccess;
  if (iteration_ > settings_.maxIterations) return MatchOutcome::kIterationFailed;
  if (solutionLost_) return MatchOutcome::kSolutionLost;
  if (RanOff(dK_)) return MatchOutcome::kRanOff;
  if (aborted_) return MatchOutcome::kAborted;
  if (singular_) return MatchOutcome::kSingular;
  return MatchOutcome::kNoSolution;
}

}  // namespace zan
