// What an optics run tells the tune diagram: the working point when the run found its
// periodic (or symmetric) solution, and in momentum mode the tunes of the other solved momenta.
#pragma once

#include "optics/output/optics_table.h"
#include "optics/tune/tune_diagram.h"

namespace zan {

// Sets the working point from summary 0 and adds the other solved columns of a momentum-mode
// table as tune points (with a line from the working point, a = |dp|, b = dp). Returns false,
// changing nothing, when summary 0 is not solved: the diagram is then to be closed.
bool UpdateTuneDiagram(TuneDiagramInput& diagram, const OpticsTable& table);

}  // namespace zan
