// The main window's "(Test)" entry: the coupling analysis of the current lattice written to the
// diagnostics file; nothing is shown on screen.
#pragma once

#include "core/workspace.h"

namespace zan {

void RunCouplingTest(Workspace& workspace);

}  // namespace zan
