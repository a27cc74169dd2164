// The variable setup: renaming a variable together with every expression that uses it, and
// storing the expression typed for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/expressions/expression.h"
#include "core/editing/lattice_edit.h"
#include "core/model/lattice_model.h"

namespace zan {

// Whether variable `index` may be renamed to `newName`: a valid name that no other variable,
// no element and no segment carries.
EditStatus CheckVariableRename(const LatticeModel& model, int index, std::string_view newName);

// The definitions whose expressions (length, strength, angle and edge) and the other variables
// whose expressions use `name` as a whole word (FindWholeName), elements first, each once.
std::vector<std::string> VariableUsers(const LatticeModel& model, int index);

// "This variable is used by the following variables or elements: " + the names (each after a
// blank) + " Change name and entries in all these elements?"
std::string VariableRenameQuestion(const std::vector<std::string>& users);

// Renames variable `index` and replaces its name (ReplaceWholeName) in every element
// expression, of the definitions and of the working copies alike (an expression they share
// stays shared), and in every other variable's expression.
void RenameVariable(LatticeModel& model, int index, std::string_view newName);

// Stores the "Expression" cell: evaluated (upper-cased); the value is the result and the
// expression the text, even for a plain number. A text that does not evaluate, or that makes
// the variable depend on itself, is refused with "Error in expression " + "\n" + text + "\n"
// + the evaluation error, and the variable stays as it was.
EditStatus SetVariableExpression(LatticeModel& model, int index, std::string_view cell);

}  // namespace zan
