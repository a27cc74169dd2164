// Passes over the lattice: the start state of a pass, the start values at a chosen position,
// and the tabulation of one OpticsTable column by a backward pass from the start position to
// the lattice start and a forward pass from it to the lattice end.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"
#include "optics/output/optics_table.h"

namespace zan {

// Start-of-pass state from the initial values of the lattice (Twiss, dispersion, orbit and
// the run's momentum deviation): matrices identity; s, angle sums, path length, phases,
// chromaticities and the photon-beam records cleared. Radiation integrals are left alone.
void ResetOpticsState(OpticsState& st, const GlobType& glob);

// Loads the start values of a pass from position p: the initial values (p = 0), the final
// values (p = LatticeCount()) or the OpticsMarker at p (its alphas, dispersion slopes and
// orbit angles taken with the position's orientation). direction -1 prepares a backward pass
// (alphas, slopes and angles negated). Matrices become identity and the phases 0; s and the
// path length are kept.
void SetStartConditions(OpticsState& st, const LatticeModel& model, int p, int direction);

// Fills column `column` of the table from start position p (clamped to 0..N) with `flags` at
// momentum deviation dpp, writes the initial values (after a backward pass) and the final
// values (after a forward pass) into the lattice, and stores the column's summary with the
// given solved flag. Shifts the history first.
void PropagateAndTabulate(OpticsState& st, OpticsTable& table, LatticeModel& model, int column,
                          int p, int flags, double dpp, bool solved);

// What a backward pass converts back into forward measure: the orbit only (orbit runs), or
// also the Twiss, dispersion and phases (optics runs).
enum class BackwardConversion { kOrbitOnly, kOptics };

// Backward pass from p to the lattice start storing rows p .. 0 (rows must hold N + 1
// entries); afterwards the rows are measured from the lattice start like forward rows.
void PropagateBackward(OpticsState& st, const LatticeModel& model, std::vector<OpticsRow>& rows,
                       int p, int flags, double dpp, BackwardConversion conversion);

// Forward pass from p to the lattice end storing rows p .. N; s, path length and phases
// continue from the state's values.
void PropagateForward(OpticsState& st, const LatticeModel& model, std::vector<OpticsRow>& rows,
                      int p, int flags, double dpp);

}  // namespace zan
