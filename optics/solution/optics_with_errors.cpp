/*
 * Solves the periodic optics about the closed orbit instead of the axis, but only when the lattice
 * has errors; otherwise the plain solution is run. The orbit search leaves the one-turn matrix in
 * the session's state, the periodic values are derived from it and written into the model, and a
 * tabulating pass then starts from those values. The search must therefore come directly before
 * the periodic solution, with nothing else touching the state in between.
 */
#include "optics/solution/optics_with_errors.h"

#include "optics/solution/closed_orbit.h"
#include "optics/solution/periodic_at_zero.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

// Position 0 is the lattice start and carries no element, so the scan begins at 1. Misalignments
// are tested before the element index, so a displaced position counts even when its index is
// invalid.
bool HasOrbitErrors(const LatticeModel& model) {
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    if (entry.dx != 0.0 || entry.dy != 0.0 || entry.roll != 0.0) return true;
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    const Element& e = model.latticeElements[static_cast<size_t>(entry.element)];
    if ((e.kind == kHCorrector || e.kind == kVCorrector) && e.corrector.kick != 0.0) return true;
  }
  return false;
}

bool SolvePeriodicWithErrors(LatticeModel& model, OpticsSession& session) {
  if (!HasOrbitErrors(model)) return SolvePeriodicAtZero(model, session);
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  session.options.momentumMode = false;
  session.table.columnCount = 1;
  session.table.historyCount = 1;
  session.startPosition = 0;
  OpticsState& st = session.state;
  OpticalFunctions& io = model.glob.initialOptics;
  // PeriodicSolution writes each plane as soon as it is solved, so a failure in the second plane
  // would otherwise leave a mixture of new and old start values.
  const TwissValues savedTwiss = io.initial;
  const OrbitValues savedOrbit = io.orbitInitial;
  io.dpp = 0.0;
  io.orbitInitial = {};
  if (st.nonlinearKicks) {
    // The orbit of the linear lattice first: a start near the orbit with the sextupole kicks.
    st.nonlinearKicks = false;
    FindClosedOrbit(st, model, kPropagateOrbit, 0.0);
    st.nonlinearKicks = true;
  }
  // The last pass of the search is the one-turn matrix linearised about the closed orbit.
  bool solved = FindClosedOrbit(st, model, kPropagateOrbit, 0.0).found;
  session.closedOrbitOk = solved;
  // The short circuit keeps a matrix from a failed orbit search out of the initial values.
  solved = solved && PeriodicSolution(model, st.accumulatedMatrix);
  if (!solved) {
    io.initial = savedTwiss;
    io.orbitInitial = savedOrbit;
  }
  // Runs after a failure too, from the restored values, so the table has rows either way; the
  // solved flag tells the two cases apart.
  PropagateAndTabulate(st, session.table, model, 0, 0,
                       kPropagateOptics | kPropagateChromaticity | kPropagateRadiationIntegrals | kPropagateOrbit,
                       0.0, solved);
  model.flags.periodicFound = solved;
  session.symmetricOk = false;
  return solved;
}

}  // namespace zan
