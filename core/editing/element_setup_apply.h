// Storing the element setup grid: every row's text is read as a plain number in the row's shown
// unit or evaluated as an expression; rows that take expressions keep them (editor mode) or
// refuse changed ones (working-copy mode, where only the editor may change expressions).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/editing/element_setup.h"
#include "core/expressions/expression.h"

namespace zan {

enum class SetupMode {
  kEditor,       // on a definition
  kWorkingCopy,  // on a lattice element the optics window uses
};

// What applying the grid did besides storing values.
struct SetupApplied {
  // "Error for " + row label + "\n" + the evaluation error, in row order; those rows were not
  // stored.
  std::vector<std::string> errors;
  // Working-copy mode: rows whose changed expression was refused; the grid shows them again.
  std::vector<std::size_t> putBack;
};

inline constexpr const char* kExpressionsOnlyInEditor = "Element expressions can only be changed in Editor";

// Reads `cells` (one per row of ElementSetupRows(element.kind), upper-cased here) into the
// element. A cell that still shows what SetupRowText shows for a number is left as stored, so
// that looking at an element does not round it to the shown digits; an expression is always
// evaluated anew. Integer rows are rounded and bounded.
SetupApplied ApplySetupCells(Element& element, const std::vector<std::string>& cells, SetupMode mode,
                             ExpressionEvaluator& evaluator);

}  // namespace zan
