// The main window's segment box (comboSeg) as the editors refill it after a change of the
// lattice: "select!" as its text, then every segment name in file order.
#pragma once

#include "core/model/lattice_model.h"

class QComboBox;

namespace zan {

// Refills the box; selects the last segment when `selectLast`, else none, so that the user
// chooses the segment to expand.
void FillSegmentBox(QComboBox* box, const LatticeModel& model, bool selectLast);

}  // namespace zan
