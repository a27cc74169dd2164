// The lines of the lattice editor's two lists: one line per element definition and per
// variable (left list), one per segment (right list). Both lists start with kNewEntryLine.
#pragma once

#include <string>

#include "core/model/lattice_model.h"

namespace zan {

inline constexpr const char* kNewEntryLine = "-- new entry --";

// Short code, name padded to 15 characters and the kind's leading parameter, e.g.
// "QU QF              Kq = 1.7000" (the expression when the parameter has one).
std::string ElementListLine(const Element& element);

// "VAR " + name + " = " + the expression, or the value when the variable has none.
std::string VariableListLine(const Variable& variable);

// name + " (" + element items + "/" + segment items + ")".
std::string SegmentListLine(const Segment& segment);

}  // namespace zan
