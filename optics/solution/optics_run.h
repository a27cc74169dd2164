// The whole optics calculation of the optics window and the orbit-only run of the orbit
// window, with their settings as plain data that a dialog or the command line fills.
#pragma once

#include <array>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"
#include "optics/output/optics_table.h"

namespace zan {

// Where a run starts and what it solves for (the start-point and momentum dialogs).
struct OpticsRunOptions {
  // -1 none chosen yet, 0 periodic solution, 1 symmetric solution, 2 initial values (left),
  // 3 final values (right), 3 + k the k-th OpticsMarker (k from 1) of OpticsMarkerPositions.
  int startChoice = -1;
  bool periodicMode = false;   // at most one of the two modes is on
  bool symmetricMode = false;
  bool momentumMode = false;   // three columns at dp = d (or 0), -d, +d
  double momentumSetting = 0.0;  // d [%]
};

inline constexpr int kStartPeriodic = 0;
inline constexpr int kStartSymmetric = 1;
inline constexpr int kStartInitial = 2;
inline constexpr int kStartFinal = 3;
inline constexpr int kMaxStartMarkers = 20;

// Positions of the distinct OpticsMarker elements in lattice order of first occurrence, at
// most 20 (the start-point choices 4, 5, ...).
std::vector<int> OpticsMarkerPositions(const LatticeModel& model);

// Sets startChoice and the periodic/symmetric modes it implies; returns the start position of
// the choice (0, N or the marker's position), or -1 for a marker choice that does not exist
// (the options are then unchanged).
int SelectStart(OpticsRunOptions& options, const LatticeModel& model, int choice);

// Start values of the last runs, kept to restore them after a failed solution and to guess
// the off-momentum closed orbit from the dispersion.
struct SavedStartValues {
  double betax = 1.0, alphax = 0.0, betay = 1.0, alphay = 0.0;
  double etax = 0.0, etaxp = 0.0, etay = 0.0, etayp = 0.0;
  OrbitValues orbit;
};

// Everything the linear optics keeps between runs: the state, the table with its history,
// the run settings and the outcome of the last run.
struct OpticsSession {
  OpticsState state;
  OpticsTable table;
  OpticsRunOptions options;
  int startPosition = 0;
  bool symmetricOk = false;    // the periodic outcome is model.flags.periodicFound
  bool closedOrbitOk = false;  // of the last OrbitRun
  SavedStartValues saved;
};

struct OpticsRunReport {
  int columns = 1;
  // Per column: the periodic or symmetric solution (or the closed orbit before it) failed;
  // the start values were restored and the column was tabulated from them as a single pass.
  std::array<bool, kOpticsColumns> failed{};
  bool AnyFailed() const { return failed[0] || failed[1] || failed[2]; }
};

// Computes the optics from start position p (0 for the periodic, symmetric and initial-value
// choices, N for the final values, the marker's position for a marker) into the table:
// one column (normal mode, shifting the history) or three momenta (momentum mode).
OpticsRunReport OpticsRun(OpticsSession& session, LatticeModel& model, int p);

struct OrbitRunReport {
  bool closedOrbitFailed = false;   // only searched in periodic or symmetric mode
  bool linearOrbitFailed = false;   // the first search with nonlinear kicks switched off
};

// The orbit with misalignments and corrector kicks from start position p into column 0 of a
// freshly allocated table (no optics, no summary); in periodic or symmetric mode the closed
// orbit is found first.
OrbitRunReport OrbitRun(OpticsSession& session, LatticeModel& model, int p);

}  // namespace zan
