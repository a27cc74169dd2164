// Changing a strength by name from a script, as a knob of the optics window does: the primary
// strength of a working element (the knob accessors of the lattice model), or the value of a
// variable followed by a fresh evaluation of every working element's expressions.
#pragma once

#include <string>
#include <string_view>

#include "core/settings/diag_file.h"
#include "core/model/lattice_model.h"

namespace zan {

// Whether a knob may change the element's primary strength: its kind has a knob label and the
// strength is not defined by an expression (drift length, quadrupole k, bend or combined k).
bool KnobCanChange(const Element& element);

struct StrengthChange {
  bool ok = true;
  std::string message;  // why not, when !ok
};

// Sets, by name (any case), the primary strength of the working elements of that name, in the
// unit of the kind's knob label (SetKnobValue), or else the value of the variable of that name
// and re-evaluates every working element's expressions (their failures are traced to
// `diagnostics`, as the optics window does). Refused with a message, and nothing changed, for a
// value that is not finite, an unknown name, an element that a knob cannot change, and a
// variable defined by an expression (it follows its expression).
StrengthChange SetNamedStrength(LatticeModel& model, std::string_view name, double value,
                                TraceSink* diagnostics);

}  // namespace zan
