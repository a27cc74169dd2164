// Expansion of the hierarchical lattice (segments of elements and segments, with repetition
// and inversion) into the flat sequence of positions every calculation runs over.
#pragma once

#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

// Expands the segment named model.activeSegment (the last segment when no segment has that
// name, and writes the chosen name back) into model.lattice, rebuilds model.latticeElements
// from the definitions the positions use, gives every position of a Monitor "MON", an
// H-Corrector "CH" or a V-Corrector "CV" an element of its own, computes s and the bending
// angle at every element centre, and finds the girders. glob.periods becomes the segment's NPER.
//
// Undefined names, circular segment references, more than kMaxLatticeEntries positions and
// more than kMaxElements lattice elements are reported as lattice messages and leave an empty
// lattice. Clears the optics result flags. Returns flags.latticeValid: at least one position.
bool ExpandLattice(LatticeModel& model, MessageLog& log);

}  // namespace zan
