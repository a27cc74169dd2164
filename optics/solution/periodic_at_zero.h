// The periodic solution of a ring at dp/p = 0 run on its model, which then holds it as its
// initial values: the start that tracking and the tracked studies take.
#pragma once

#include "core/model/lattice_model.h"
#include "optics/solution/optics_run.h"

namespace zan {

// Runs the optics from the periodic start at dp/p = 0 into `session` (allocated here); false
// when a periodic solution or closed orbit was not found.
bool SolvePeriodicAtZero(LatticeModel& model, OpticsSession& session);
bool SolvePeriodicAtZero(LatticeModel& model);

}  // namespace zan
