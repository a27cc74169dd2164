/*
 * Looks the name up among the elements first and among the variables only if no element has it, so
 * an element hides a variable of the same name. Every check precedes the first write, so a refusal
 * leaves the model as it was.
 */
#include "optics/knobs/named_strength.h"

#include <cmath>
#include <vector>

#include "core/expressions/expression.h"
#include "core/text/format.h"
#include "optics/maps/element_expressions.h"
#include "optics/knobs/knob.h"

namespace zan {

bool KnobCanChange(const Element& element) {
  return IsValidKind(element.kind) && !Kind(element.kind).knobLabel.empty() &&
         !KnobParameterIsExpression(element);
}

StrengthChange SetNamedStrength(LatticeModel& model, std::string_view name, double value,
                                TraceSink* diagnostics) {
  const std::string upper = ToUpper(name);
  if (!std::isfinite(value)) return {false, "the value for " + upper + " is not a finite number"};
  std::vector<Element*> elements;
  for (Element& e : model.latticeElements) {
    if (e.name == upper) elements.push_back(&e);
  }
  if (!elements.empty()) {
    // The first record answers for all records of this name; kind and expression are checked on it
    // alone.
    const Element& e = *elements.front();
    if (!IsValidKind(e.kind) || Kind(e.kind).knobLabel.empty()) {
      return {false, "element " + upper + " has no strength a knob can set"};
    }
    if (!KnobCanChange(e)) {
      return {false, "the strength of element " + upper + " is defined by an expression; set its variables"};
    }
    MessageLog unused;  // SetKnobValue only logs unknown kinds, excluded above
    for (Element* copy : elements) {
      // SetKnobValue takes an index, recovered here from the pointer's distance to the start of
      // the table. The pointers hold because the table is not resized in between.
      SetKnobValue(model, static_cast<int>(copy - model.latticeElements.data()), 0, value, unused);
    }
    return {};
  }
  const int index = VariableIndex(model, upper);
  if (index < 0) return {false, "no element or variable " + upper + " in the lattice"};
  Variable& variable = model.variables[static_cast<size_t>(index)];
  // A variable written as a bare number such as 0.5 may be set; one that refers to others, such as
  // 2*A, may not.
  if (!variable.expression.empty() && !ParsePlainNumber(variable.expression)) {
    return {false, "variable " + upper + " is defined by the expression " + variable.expression};
  }
  variable.value = value;
  variable.expression.clear();  // a plain number now, written as its value
  // Comes last, so that the evaluation sees the new value and no longer the old text.
  ReevaluateAfterVariableChange(model, diagnostics);
  return {};
}

}  // namespace zan
