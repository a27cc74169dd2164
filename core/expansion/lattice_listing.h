// The expanded lattice as text for the log ("Show Lattice").
#pragma once

#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

// Writes three bare lines to the main log: a rule, "Expanded Lattice structure: " followed by
// every position's name (preceded by " -" when the position is reversed, " " otherwise), and
// "--- (N elements) ---------------------------". Clearing the log window first is the
// caller's part: the log itself keeps no screen.
void ListLattice(const LatticeModel& model, MessageLog& log);

}  // namespace zan
