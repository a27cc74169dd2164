// The linear optics of a ring with its errors: the closed orbit through its misaligned magnets
// and corrector kicks, and the periodic Twiss, dispersion, tunes, chromaticities and radiation
// integrals of the motion about that orbit. The maps linearise every element about the orbit,
// so an orbit off centre in a sextupole gives its feed-down gradient (with nonlinear kicks on);
// a rolled magnet acts on the orbit only, as the uncoupled model allows.
#pragma once

#include "core/model/lattice_model.h"
#include "optics/solution/optics_run.h"

namespace zan {

// Whether some lattice position is misaligned or some corrector kicks: the optics then have
// to follow the closed orbit these errors make.
bool HasOrbitErrors(const LatticeModel& model);

// The periodic solution at dp/p = 0 with the lattice's errors into `session` (table allocated
// here, one column, sextupole kicks as session.state.nonlinearKicks says), the lattice keeping
// the closed orbit and the periodic values as its initial values. A lattice without errors is
// solved exactly as SolvePeriodicAtZero does. False when the closed orbit or the periodic
// solution was not found; the start values are then restored and the table holds one pass from
// them, marked not solved.
bool SolvePeriodicWithErrors(LatticeModel& model, OpticsSession& session);

}  // namespace zan
