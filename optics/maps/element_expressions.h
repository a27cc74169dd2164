// Re-evaluation of the expression-defined parameters of working elements, after a variable
// changed (knobs, matching).
#pragma once

#include "core/settings/diag_file.h"
#include "core/expressions/expression.h"
#include "core/model/lattice_model.h"

namespace zan {

// Recomputes the parameters of `element` that have expressions: the length; a quadrupole's k;
// a sextupole's k; a bend's or combined magnet's k and its angle and edge angles (expressions in degrees).
// A parameter whose expression fails keeps its value, and "ella_val expression evaluation
// error for NAME" goes to the diagnostics sink (when there is one). Returns false when any
// expression failed.
bool EvaluateElementExpressions(Element& element, ExpressionEvaluator& evaluator,
                                TraceSink* diagnostics);

// The same for every working element of the lattice.
bool EvaluateAllElementExpressions(LatticeModel& model, TraceSink* diagnostics);

// After a variable changed: the variables defined through it and every expression-defined
// parameter of the working elements take their new values. The evaluator follows variables
// defined by expressions to their roots, so the order of the variables does not matter; a
// variable whose expression fails keeps its value. Returns false when an element expression
// failed.
bool ReevaluateAfterVariableChange(LatticeModel& model, TraceSink* diagnostics);

}  // namespace zan
