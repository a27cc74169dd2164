/*
 * Joins the position names into one unwrapped log line between a rule and a closing count.
 */
#include "core/expansion/lattice_listing.h"

#include <string>

namespace zan {

void ListLattice(const LatticeModel& model, MessageLog& log) {
  log.Log(kLogBare, "--------------------------------------------------------");
  std::string structure = "Expanded Lattice structure: ";
  // Entry 0 is the lattice start, not a position, so an empty lattice lists no names.
  for (size_t p = 1; p < model.lattice.size(); ++p) {
    const LatticeEntry& position = model.lattice[p];
    structure += position.orientation < 0 ? " -" : " ";
    structure += position.name;
  }
  log.Log(kLogBare, structure);
  log.Log(kLogBare,
          "--- (" + std::to_string(model.LatticeCount()) + " elements) ---------------------------");
}

}  // namespace zan
