/*
 * Passes the tunes of a finished run to the diagram, working point first because SetWorkingPoint
 * clears the points added before it.
 */
#include "optics/tune/tune_diagram_update.h"

#include <cmath>

namespace zan {

bool UpdateTuneDiagram(TuneDiagramInput& diagram, const OpticsTable& table) {
  const LatticeSummary& s0 = table.summaries[0];
  if (!s0.solved) return false;
  diagram.SetWorkingPoint(static_cast<double>(s0.tuneX), static_cast<double>(s0.tuneY));
  if (table.columnCount > 1) {
    for (int c = 1; c < table.columnCount; ++c) {
      const LatticeSummary& s = table.summaries[static_cast<size_t>(c)];
      if (!s.solved) continue;
      // With a = |dp| and b = dp, a dp of -2 gives colour -1.
      diagram.AddTunePoint(true, std::fabs(s.dp), s.dp, static_cast<double>(s.tuneY), static_cast<double>(s.tuneX));
    }
  }
  return true;
}

}  // namespace zan
