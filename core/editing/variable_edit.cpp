/*
 * Keeps variables and the expressions that use them in step. Expressions hold variable names as
 * plain text, so users are found and renamed by searching for the whole name in the expression
 * slots of the elements and in the texts of the other variables. The caller checks a new name and
 * shows the users before renaming, since the rename itself checks nothing. A new expression is
 * tried out in the model and taken back when it does not evaluate.
 */
#include "core/editing/variable_edit.h"

#include <map>

#include "core/editing/element_setup.h"
#include "core/text/format.h"

namespace zan {
namespace {

// Every expression slot an element may have: those of its setup rows.
template <typename Visit>
void ForEachExpression(Element& element, Visit visit) {
  for (const SetupRow& row : ElementSetupRows(element.kind)) {
    // The visitor gets the slot itself and not a copy, so it can put another expression in its
    // place. Rows that take numbers only and empty slots are passed over.
    if (ExprRef* slot = ExpressionSlot(element, row); slot != nullptr && *slot) visit(*slot);
  }
}

bool ElementUses(const Element& element, std::string_view name) {
  for (const SetupRow& row : ElementSetupRows(element.kind)) {
    if (row.expr == nullptr) continue;
    // FindWholeName returns 0 when the name does not occur, so anything above 0 is a hit. The
    // first hit settles it, which is why an element is listed once however many of its rows use
    // the name.
    if (const ExprRef& expr = *row.expr(element); expr && FindWholeName(name, *expr) > 0) return true;
  }
  return false;
}

}  // namespace

EditStatus CheckVariableRename(const LatticeModel& model, int index, std::string_view newName) {
  if (!ValidName(newName)) return EditStatus::Error(InvalidNameMessage(newName));
  bool taken = ElementIndex(model.definedElements, newName) >= 0 || SegmentIndex(model, newName) >= 0;
  for (std::size_t i = 0; i < model.variables.size(); ++i) {
    // The variable's own entry does not count, so keeping its name is allowed.
    if (static_cast<int>(i) != index && model.variables[i].name == newName) taken = true;
  }
  if (taken) {
    return EditStatus::Error("Variable, element or segment with name " + std::string(newName) + " exists already!");
  }
  return EditStatus::Ok();
}

std::vector<std::string> VariableUsers(const LatticeModel& model, int index) {
  const std::string& name = model.variables.at(static_cast<std::size_t>(index)).name;
  std::vector<std::string> users;
  for (const Element& element : model.definedElements) {
    if (ElementUses(element, name)) users.push_back(element.name);
  }
  for (std::size_t i = 0; i < model.variables.size(); ++i) {
    const Variable& other = model.variables[i];
    if (static_cast<int>(i) != index && FindWholeName(name, other.expression) > 0) users.push_back(other.name);
  }
  return users;
}

std::string VariableRenameQuestion(const std::vector<std::string>& users) {
  std::string question = "This variable is used by the following variables or elements: ";
  for (const std::string& name : users) question += " " + name;
  return question + " Change name and entries in all these elements?";
}

void RenameVariable(LatticeModel& model, int index, std::string_view newName) {
  Variable& variable = model.variables.at(static_cast<std::size_t>(index));
  const std::string oldName = variable.name;
  const std::string name = CutName(newName);
  // Working copies share their definitions' expression objects; the renamed text is shared
  // alike, so that a copy still counts as equal to its definition.
  std::map<const std::string*, ExprRef> renamed;
  auto rename = [&](ExprRef& expr) {
    if (FindWholeName(oldName, *expr) == 0) return;
    // The map is keyed by the address of the old expression. The first slot that holds it creates
    // the renamed text, and later slots with the same address get that same object. If a
    // definition and two copies share "K1*2" and K1 becomes KQ, all three end up with one "KQ*2";
    // equal texts in separate objects stay separate.
    ExprRef& replacement = renamed[expr.get()];
    if (!replacement) replacement = MakeExpr(ReplaceWholeName(*expr, oldName, name));
    expr = replacement;
  };
  // Both tables go through the same map; with one map for each, a definition and its copies would
  // get separate objects.
  for (std::vector<Element>* table : {&model.definedElements, &model.latticeElements}) {
    for (Element& element : *table) ForEachExpression(element, rename);
  }
  for (Variable& other : model.variables) {
    // Compares addresses to leave out the variable being renamed, whose own expression is not
    // touched.
    if (&other != &variable && FindWholeName(oldName, other.expression) > 0) {
      other.expression = ReplaceWholeName(other.expression, oldName, name);
    }
  }
  variable.name = name;
}

EditStatus SetVariableExpression(LatticeModel& model, int index, std::string_view cell) {
  const std::string text = ToUpper(TrimSpaces(cell));
  Variable& variable = model.variables.at(static_cast<std::size_t>(index));
  // The whole variable is saved, so that a failure can restore value and expression together.
  const Variable before = variable;
  // Evaluated as the variable will be from now on, so that a text that refers back to the
  // variable itself is found out here and not at every later use.
  variable.expression = text;
  ExpressionEvaluator evaluator(model.variables);
  const EvalResult result = evaluator.Evaluate(text);
  if (result.failed) {
    const std::string reason = evaluator.LastEvalError();
    // Undoes the trial text; otherwise a refused expression would stay in the table and fail at
    // each later use.
    model.variables[static_cast<std::size_t>(index)] = before;
    return EditStatus::Error("Error in expression \n" + text + "\n" + reason);
  }
  Variable& stored = model.variables[static_cast<std::size_t>(index)];
  // Value and text are written together, so the stored number is the result of the stored
  // expression at this moment. Other variables that use this one are not evaluated again here.
  stored.value = result.value;
  stored.expression = text;
  return EditStatus::Ok();
}

}  // namespace zan
