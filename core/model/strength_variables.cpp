/*
 * Goes through the working elements after a calculation has changed strengths and, for each
 * changed one, either stores the new number in the variable behind it or drops the expression.
 * StrengthOf gives write access to an element's strength and expression, while ExpressionsOf and
 * Reads let OtherReader search the model for a second user of the variable. Variables and
 * expressions are modified during the walk, so each element is judged against what the earlier
 * ones left.
 */
#include "core/model/strength_variables.h"

#include <array>

#include "core/expressions/expression.h"
#include "core/text/format.h"

namespace zan {
namespace {

// The strength k of an element and its expression, when the kind has one.
struct StrengthSlot {
  double* value = nullptr;
  ExprRef* expr = nullptr;
};

// The pointers lead into the element itself, so resetting the expression through the slot changes
// the model. A kind without a strength gives two null pointers, which the caller must test.
StrengthSlot StrengthOf(Element& e) {
  switch (e.kind) {
    case kQuadrupole: return {&e.quad.k, &e.quad.kExpr};
    case kBending: return {&e.bend.k, &e.bend.kExpr};
    case kCombined: return {&e.combined.k, &e.combined.kExpr};
    case kSextupole: return {&e.sext.k, &e.sext.kExpr};
    default: return {};
  }
}

// Every expression of an element (its strength, length and angles).
std::array<const ExprRef*, 5> ExpressionsOf(const Element& e) {
  switch (e.kind) {
    case kQuadrupole: return {&e.lengthExpr, &e.quad.kExpr, nullptr, nullptr, nullptr};
    case kSextupole: return {&e.lengthExpr, &e.sext.kExpr, nullptr, nullptr, nullptr};
    case kBending: return {&e.lengthExpr, &e.bend.kExpr, &e.bend.angleExpr, &e.bend.edge1Expr, &e.bend.edge2Expr};
    case kCombined:
      return {&e.lengthExpr, &e.combined.kExpr, &e.combined.angleExpr, &e.combined.edge1Expr,
              &e.combined.edge2Expr};
    default: return {&e.lengthExpr, nullptr, nullptr, nullptr, nullptr};
  }
}

// Whether `text` reads variable `v`: evaluated with every used flag cleared (restored after).
bool Reads(std::vector<Variable>& variables, size_t v, std::string_view text) {
  // The flags belong to the model and the test must leave no trace in them, so they are saved by
  // position and put back after the evaluation.
  std::vector<bool> saved;
  for (Variable& x : variables) {
    saved.push_back(x.used);
    x.used = false;
  }
  ExpressionEvaluator evaluator(variables);
  evaluator.Evaluate(text);
  const bool read = variables[v].used;
  for (size_t i = 0; i < variables.size(); ++i) variables[i].used = saved[i];
  return read;
}

// The name of another reader of variable v than the strength `own` of element `owner`, or "".
std::string OtherReader(LatticeModel& model, size_t v, const Element& owner, const ExprRef* own) {
  for (const Element& e : model.latticeElements) {
    for (const ExprRef* expr : ExpressionsOf(e)) {
      // The strength's own expression is recognised by address, not by text: a second element with
      // the same text "MSF" still counts as another reader.
      if (expr == nullptr || !*expr || expr == own) continue;
      if (Reads(model.variables, v, **expr)) return e.name == owner.name ? e.name + " (another parameter)" : e.name;
    }
  }
  for (size_t i = 0; i < model.variables.size(); ++i) {
    const Variable& x = model.variables[i];
    if (i != v && !x.expression.empty() && Reads(model.variables, v, x.expression)) return "the variable " + x.name;
  }
  return {};
}

int FindVariable(const std::vector<Variable>& variables, std::string_view name) {
  for (size_t i = 0; i < variables.size(); ++i) {
    // The whole text must equal a name, so "MSF" can match while "2*MSF" gives -1 and is treated
    // as an expression.
    if (variables[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::vector<std::string> KeepStrengthVariables(LatticeModel& model) {
  std::vector<std::string> notes;
  for (Element& e : model.latticeElements) {
    const StrengthSlot slot = StrengthOf(e);
    if (slot.expr == nullptr || !*slot.expr) continue;
    const std::string text = **slot.expr;
    ExpressionEvaluator evaluator(model.variables);
    const EvalResult r = evaluator.Evaluate(text);
    // The comparison is exact, so a difference in the last bit already counts as a change.
    if (r.failed || r.value == *slot.value) continue;  // unchanged (or never evaluated)
    const int v = FindVariable(model.variables, text);
    std::string why;
    if (v < 0) {
      why = "K = " + text + " is an expression, not a single variable";
    } else if (!model.variables[static_cast<size_t>(v)].expression.empty()) {
      why = text + " is defined by the expression " + model.variables[static_cast<size_t>(v)].expression;
    } else if (const std::string other = OtherReader(model, static_cast<size_t>(v), e, slot.expr); !other.empty()) {
      why = text + " also feeds " + other;
    }
    if (why.empty()) {
      model.variables[static_cast<size_t>(v)].value = *slot.value;
      notes.push_back(text + " = " + FormatShortest(*slot.value) + " (" + e.name + ")");
    } else {
      // Left in place, the expression would still evaluate to the old strength and contradict the
      // number now in the element.
      slot.expr->reset();
      notes.push_back(e.name + ": " + why + "; its new strength is written as a number");
    }
  }
  return notes;
}

}  // namespace zan
