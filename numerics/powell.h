// Powell's direction-set minimiser without derivatives, for at most 24 variables: the
// sextupole optimiser, the momentum-window knob fit and the longitudinal-gradient bend
// optimiser use it.
//
// A run starts with the unit vectors as directions. Each pass line-minimises along every
// direction in turn; then the point is extrapolated along the pass's net displacement and,
// when that direction looks promising, it replaces the direction of the largest single
// decrease. Runs stop when a pass lowers the objective by a fraction ftol or less:
//   2 |f_start - f_end| <= ftol (|f_start| + |f_end|).
// There is no limit on the number of passes; a run ends early through the aborted flag.
#pragma once

#include <atomic>
#include <functional>
#include <span>

namespace zan {

inline constexpr int kPowellMaxVariables = 24;

// Parameters shared between a running minimiser, its objective and the window that
// started it; another thread may set the flags while a run is in progress.
struct PowellControl {
  // Length of the first trial step of every line search, in the units of the variables
  // (the direction vectors start as unit vectors). Set before the run.
  double step = 1.0;
  // Set by an objective that finds the search running away (e.g. a variable beyond any
  // sensible value). The bracketing sees it at its next expansion step, sets `aborted`
  // and ends; the line search finishes on what it has and Powell returns.
  std::atomic<bool> runAway{false};
  // Set by a caller (any thread) to stop a run: Powell returns after the line search in
  // progress. Also set by Powell on a run-away or a non-finite objective; read it after
  // the return. Powell clears runAway when it starts but never clears aborted: the caller
  // clears it when the user starts a run, so a stop that comes before the minimiser has
  // begun is kept, whatever the threads' timing.
  std::atomic<bool> aborted{false};
  // Owned by the caller, untouched by Powell: set while a run is in progress, so that a
  // second press of a start button can set `aborted` instead of starting a new run.
  std::atomic<bool> busy{false};
};

// The objective: variables in, value out.
using PowellObjective = std::function<double(std::span<const double>)>;

enum class PowellEnd {
  kConverged,     // a pass lowered the objective by less than ftol (relative)
  kAborted,       // the aborted flag was found set after a line search (or run-away)
  kNonFinite,     // the objective or the point became infinite or NaN; aborted is set
  kInvalidInput,  // no variables, more than 24, ftol not positive or step not finite
};

struct PowellSummary {
  PowellEnd end = PowellEnd::kInvalidInput;
  double value = 0.0;     // objective at the returned point
  int passes = 0;         // passes over the direction set begun
  long evaluations = 0;   // calls of the objective
};

// Minimises f over the variables p (1..24 of them), starting from p; on return p holds
// the best point found (for an aborted run: the point the last line search reached).
PowellSummary Powell(std::span<double> p, const PowellObjective& f, double ftol,
                     PowellControl& control);

}  // namespace zan
