/*
 * Runs the optics and orbit calculations of a session and chooses the position where they start.
 * OpticsRun goes through one or three momentum columns, solves for periodic or symmetric start
 * values when asked, and tabulates each column. The start values it saves in the session also
 * supply the dispersion from which OrbitRun guesses an off-momentum closed orbit, so in those
 * modes such an OrbitRun relies on an earlier OpticsRun. Both runs read and change the initial
 * optics stored in the model.
 */
#include "optics/solution/optics_run.h"

#include <algorithm>

#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

// Lists the first position of each marker element in lattice order and stops at kMaxStartMarkers.
// A marker element placed at positions 3 and 9 appears once, as 3.
std::vector<int> OpticsMarkerPositions(const LatticeModel& model) {
  std::vector<int> positions;
  std::vector<int> seen;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
    if (model.latticeElements[static_cast<size_t>(e)].kind != kOpticsMarker) continue;
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    seen.push_back(e);
    positions.push_back(j);
    if (static_cast<int>(positions.size()) == kMaxStartMarkers) break;
  }
  return positions;
}

// Returns the start position, or -1 for a choice that does not exist, in which case the options
// keep their old values. Choices above kStartFinal count the markers from 1, so kStartFinal + 2
// takes the second entry of OpticsMarkerPositions.
int SelectStart(OpticsRunOptions& options, const LatticeModel& model, int choice) {
  int position = 0;
  if (choice == kStartFinal) {
    position = model.LatticeCount();
  } else if (choice > kStartFinal) {
    const std::vector<int> markers = OpticsMarkerPositions(model);
    const int k = choice - kStartFinal;
    if (k > static_cast<int>(markers.size())) return -1;
    position = markers[static_cast<size_t>(k - 1)];
  } else if (choice < kStartPeriodic) {
    return -1;
  }
  options.startChoice = choice;
  options.periodicMode = choice == kStartPeriodic;
  options.symmetricMode = choice == kStartSymmetric;
  return position;
}

namespace {

// The momentum deviation is not among the saved values, so code that restores them has to set
// io.dpp itself.
SavedStartValues SaveStart(const OpticalFunctions& io) {
  const TwissValues& t = io.initial;
  return {t.betax, t.alphax, t.betay, t.alphay, t.etax, t.etaxp, t.etay, t.etayp, io.orbitInitial};
}

void RestoreStart(OpticalFunctions& io, const SavedStartValues& s) {
  TwissValues& t = io.initial;
  t.betax = s.betax;
  t.alphax = s.alphax;
  t.betay = s.betay;
  t.alphay = s.alphay;
  t.etax = s.etax;
  t.etaxp = s.etaxp;
  t.etay = s.etay;
  t.etayp = s.etayp;
  io.orbitInitial = s.orbit;
}

// Start guess of the off-momentum closed orbit: the saved dispersion times dpp.
OrbitValues DispersionOrbit(const SavedStartValues& s, double dpp) {
  return {s.etax * dpp, s.etaxp * dpp, s.etay * dpp, s.etayp * dpp};
}

// Periodic or symmetric solution from the accumulated matrix of the state's last pass.
bool SolveStart(const OpticsSession& session, LatticeModel& model) {
  const Matrix5& m = session.state.accumulatedMatrix;
  return session.options.periodicMode ? PeriodicSolution(model, m) : SymmetricSolution(model, m);
}

}  // namespace

OpticsRunReport OpticsRun(OpticsSession& session, LatticeModel& model, int p) {
  OpticsRunReport report;
  OpticsTable& table = session.table;
  const OpticsRunOptions& options = session.options;
  OpticalFunctions& io = model.glob.initialOptics;
  const int n = model.LatticeCount();
  p = std::clamp(p, 0, n);
  const bool off = io.dpp != 0.0;
  if (options.momentumMode) {
    table.columnCount = 3;
    table.historyCount = 1;
  } else {
    table.columnCount = 1;
    // Single-column runs raise the history count by one until it reaches kOpticsColumns; a
    // momentum run puts it back to 1.
    table.historyCount = std::min(table.historyCount + 1, kOpticsColumns);
  }
  report.columns = table.columnCount;
  session.startPosition = p;
  session.saved = SaveStart(io);
  const bool solving = options.periodicMode || options.symmetricMode;

  for (int k = 1; k <= table.columnCount; ++k) {
    // With a setting of 2 and io.dpp = 0 on entry, the three columns of momentum mode are at 0, -2
    // and +2 percent, so dpp is 0, -0.02 and 0.02.
    const double percent = k == 1 ? (off ? options.momentumSetting : 0.0)
                           : k == 2 ? -options.momentumSetting
                                    : options.momentumSetting;
    const double dpp = 0.01 * percent;
    // A saved dispersion of 0.5 m and dpp = -0.02 give a start x of -0.01 m. Column 1 has to run
    // first because it may replace the saved values.
    if (k > 1) io.orbitInitial = DispersionOrbit(session.saved, dpp);
    io.dpp = dpp;
    session.state.lostOrbit = false;
    model.flags.periodicFound = false;
    session.symmetricOk = false;
    bool failed = false;
    const bool onMomentumFirst = k == 1 && !off;
    if (solving) {
      if (onMomentumFirst) {
        ResetOpticsState(session.state, model.glob);
        // On momentum, one pass from the present initial orbit supplies the matrix to solve; the
        // other branch searches for the closed orbit first and uses the matrix of its last pass.
        for (int j = 1; j <= n; ++j) ApplyElement(session.state, model, j, kPropagateOptics, dpp);
        failed = !SolveStart(session, model);
      } else {
        failed = !FindClosedOrbit(session.state, model, kPropagateOptics, dpp).found;
        if (!failed) failed = !SolveStart(session, model);
      }
    }
    if (failed) {
      // Back to the values before the solution touched them; tabulated as a single pass.
      RestoreStart(io, session.saved);
      io.dpp = 0.0;
    } else if (onMomentumFirst) {
      // From here on the later columns take their dispersion from the on-momentum solution, and a
      // restore brings back that solution rather than the values on entry.
      session.saved = SaveStart(io);
    }
    report.failed[static_cast<size_t>(k - 1)] = failed;
    PropagateAndTabulate(session.state, table, model, k - 1, p,
                         kPropagateOptics | kPropagateChromaticity | kPropagateRadiationIntegrals,
                         dpp, !failed && solving);
    if ((k > 1 || off) && dpp != 0.0) {
      std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(k - 1)];
      // Makes the tabulated value relative to dpp; the condition above keeps a momentum setting of
      // 0 from dividing by zero. Row 0 is left as it is.
      for (int j = 1; j <= n; ++j) rows[static_cast<size_t>(j)][kRowOrbitXOverDpp] /= dpp;
    }
  }
  // The loop clears both flags for every column, so they are set here from the first column,
  // whatever the later ones gave.
  if (options.periodicMode) model.flags.periodicFound = table.summaries[0].solved;
  if (options.symmetricMode) session.symmetricOk = table.summaries[0].solved;
  if (options.momentumMode) {
    RestoreStart(io, session.saved);
    io.dpp = 0.0;
  }
  return report;
}

// Tabulates the orbit in column 0, backward from p to the lattice start and then forward from p to
// the end. In periodic or symmetric mode it first searches for the closed orbit; a failed search
// is reported but does not stop the tabulation.
OrbitRunReport OrbitRun(OpticsSession& session, LatticeModel& model, int p) {
  OrbitRunReport report;
  OpticsState& st = session.state;
  OpticalFunctions& io = model.glob.initialOptics;
  const int n = model.LatticeCount();
  p = std::clamp(p, 0, n);
  AllocateOpticsTable(session.table, model);
  session.startPosition = p;
  const double dpp = io.dpp;
  st.lostOrbit = false;
  if (session.options.periodicMode || session.options.symmetricMode) {
    io.orbitInitial = dpp != 0.0 ? DispersionOrbit(session.saved, dpp) : OrbitValues{};
    if (st.nonlinearKicks) {
      // A linear orbit first: a better start for the search with the sextupole kicks.
      st.nonlinearKicks = false;
      // If this search fails it leaves the initial orbit alone, so the next one starts from the
      // guess above.
      report.linearOrbitFailed = !FindClosedOrbit(st, model, kPropagateOrbit, dpp).found;
      st.nonlinearKicks = true;
    }
    report.closedOrbitFailed = !FindClosedOrbit(st, model, kPropagateOrbit, dpp).found;
    session.closedOrbitOk = !report.closedOrbitFailed;
  }
  ResetOpticsState(st, model.glob);
  const int flags = kPropagateOrbit | kPropagatePathLength;
  std::vector<OpticsRow>& rows = session.table.columns[0];
  if (p > 0) {
    PropagateBackward(st, model, rows, p, flags, dpp, BackwardConversion::kOrbitOnly);
    // The backward pass runs against the lattice direction, which reverses the slopes: an x' of
    // 0.001 at its end is stored as -0.001.
    io.orbitInitial = {st.orbitOut[0], -st.orbitOut[1], st.orbitOut[2], -st.orbitOut[3]};
  }
  // An empty lattice also takes this branch, so its final orbit is set. With p at the end of a
  // non-empty lattice the branch is skipped and orbitFinal keeps its earlier value.
  if (p < n || n == 0) {
    PropagateForward(st, model, rows, p, flags, dpp);
    io.orbitFinal = {st.orbitOut[0], st.orbitOut[1], st.orbitOut[2], st.orbitOut[3]};
  }
  return report;
}

}  // namespace zan
