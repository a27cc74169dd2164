// Optics matching: a damped Newton iteration on finite-difference sensitivities that moves the
// chosen knobs until the chosen targets reach their values. One MatchRun is one run ("Go!"):
// each Step() performs one iteration and reports, so that a window can drive it from a worker
// thread and show every step, and the command line and the tests drive it in a loop.
//
// Per step with nT targets t and nK knobs k: the values y at k; S[i][j] = dy_i/dk_j with
// h_j = 1e-7 |k_j| (1e-7 for k_j = 0); one target moves the most sensitive knob alone; two or
// more choose nT knobs greedily (last target row first, the largest |S| among the knobs not yet
// taken) and solve the square system A x = t - y by Gaussian elimination without row
// exchanges; dK = |x| / nT. The knob values with the smallest |dK| so far are kept, and the
// knobs move by `fraction` of the step. Done when |dK| < precision, after maxIterations, when
// the system is singular or the periodic/symmetric solution is lost, on a stop request, or
// when |dK| > 1000.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "optics/matching/match_section.h"
#include "optics/solution/optics_state.h"

namespace zan {

inline constexpr int kMaxMatchTargets = 12;  // rows of the square system
inline constexpr int kMaxMatchKnobs = 20;
inline constexpr double kMatchStartBestDK = 1000.0;  // best dK before the first step; ran off above

struct MatchSettings {
  MatchPoints points;
  std::array<bool, kMatchTargetCount> selected{};
  MatchValues targets{};
  std::vector<int> knobs;    // ids (match_knobs.h) of the selected knobs, in knob-list order
  int maxIterations = 200;
  double fraction = 1.0;     // part of the Newton step applied per iteration, 0.01 .. 1
  double precision = 1e-6;   // done when |dK| falls below

  int TargetCount() const;
};

// Empty when the settings allow a run, else the reason: no target, more targets than knobs,
// more than kMaxMatchTargets targets or kMaxMatchKnobs knobs, a target at the intermediate
// point without one, a symmetric start with Alpha X, Alpha Y or d Disp. / ds selected.
std::string MatchSettingsError(const MatchSettings& settings);

// How a run ended, in the order of the result codes recorded per scan step.
enum class MatchOutcome : int {
  kSuccess = 0,
  kIterationFailed = 1,  // more than maxIterations
  kSolutionLost = 2,
  kRanOff = 3,
  kAborted = 4,
  kSingular = 5,
  kNoSolution = 6,
};
// The result text the window shows (" Successful termination", " Iteration failed  " ...).
std::string_view MatchOutcomeText(MatchOutcome outcome);

class MatchRun {
 public:
  // Starts a run on the model's current knob values (remembered for Reset). `stop` (may be
  // null) is read once per step; the step it is found set in ends the run as aborted.
  MatchRun(LatticeModel& model, MatchSettings settings, const std::atomic<bool>* stop = nullptr);
  MatchRun(const MatchRun&) = delete;
  MatchRun& operator=(const MatchRun&) = delete;

  // One iteration; returns true when the run is done (further calls do nothing).
  bool Step();
  bool Done() const { return done_; }

  // Ends the run: the knobs take the best values found, the expressions are re-evaluated and
  // Values() holds the 18 values there. The lattice's initial optical functions are as before
  // the run (a periodic start computes its solution on the way and puts them back).
  void Finish();

  // Puts the knob values from before the run back and re-evaluates the expressions.
  void Reset();

  int Iteration() const { return iteration_; }
  double DK() const { return dK_; }
  double BestDK() const { return bestDK_; }
  bool Improved() const { return improved_; }  // the last step gave a new best dK
  MatchOutcome Outcome() const;
  const MatchValues& Values() const { return values_; }
  const std::vector<double>& StartKnobValues() const { return startKnobs_; }
  const std::vector<double>& BestKnobValues() const { return bestKnobs_; }
  const MatchSettings& Settings() const { return settings_; }

 private:
  // Re-evaluates the expressions and computes the 18 values at the current knob values; a
  // lost periodic/symmetric solution sets solutionLost_.
  MatchValues CurrentValues();
  // Knob columns of the square system and its solution; false when singular.
  bool SolveSquare(const std::vector<std::vector<double>>& s, const MatchValues& y,
                   std::vector<int>& chosen, std::vector<double>& x) const;
  void ApplyStep(int knob, double delta);

  LatticeModel& model_;
  MatchSettings settings_;
  const std::atomic<bool>* stop_;
  DiscardLogSink discard_;
  MessageLog quiet_;  // the knob accessors' trace lines, not wanted once per evaluation
  OpticsState st_;
  OpticalFunctions savedOptics_;
  std::vector<int> targetRows_;  // indices of the selected targets
  std::vector<double> startKnobs_, bestKnobs_;
  MatchValues values_{};
  int iteration_ = 0;
  double dK_ = kMatchStartBestDK;
  double bestDK_ = kMatchStartBestDK;
  bool improved_ = false;
  bool done_ = false;
  bool solutionLost_ = false;
  bool singular_ = false;
  bool aborted_ = false;
};

}  // namespace zan
