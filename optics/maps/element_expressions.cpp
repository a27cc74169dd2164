/*
 * Refreshes the numeric parameters of working elements from their expressions. Evaluation runs
 * from variables to elements: ReevaluateAfterVariableChange first stores the new variable values,
 * then hands the model to EvaluateAllElementExpressions, which runs EvaluateElementExpressions on
 * each element with one shared evaluator. Failures do not stop the run; they are gathered into the
 * returned flag.
 */
#include "optics/maps/element_expressions.h"

#include <string>

namespace zan {

namespace {

// Sets `value` from the expression (scaled) when there is one; false when it failed.
bool Update(double& value, const ExprRef& expr, double scale, ExpressionEvaluator& evaluator) {
  if (!expr) return true;
  // The result is stored only after the failure check, so a failed expression leaves the last good
  // number in place.
  const EvalResult r = evaluator.Evaluate(*expr);
  if (r.failed) return false;
  value = r.value * scale;
  return true;
}

}  // namespace

bool EvaluateElementExpressions(Element& element, ExpressionEvaluator& evaluator,
                                TraceSink* diagnostics) {
  bool ok = true;
  // Clears ok and carries on, so one bad expression does not keep the element's other parameters
  // from being updated.
  auto update = [&](double& value, const ExprRef& expr, double scale = 1.0) {
    if (Update(value, expr, scale, evaluator)) return;
    ok = false;
    if (diagnostics != nullptr) {
      diagnostics->WriteLine("ella_val expression evaluation error for " + element.name);
    }
  };
  update(element.length, element.lengthExpr);
  if (element.kind == kQuadrupole) {
    update(element.quad.k, element.quad.kExpr);
  } else if (element.kind == kSextupole) {
    update(element.sext.k, element.sext.kExpr);
  } else if (element.kind == kBending) {
    BendingParams& b = element.bend;
    update(b.k, b.kExpr);
    // Angles are written in degrees but kept in radians: an expression giving 45 is stored as
    // about 0.785.
    update(b.angle, b.angleExpr, kDegree);
    update(b.edge1, b.edge1Expr, kDegree);
    update(b.edge2, b.edge2Expr, kDegree);
  } else if (element.kind == kCombined) {
    CombinedParams& c = element.combined;
    update(c.k, c.kExpr);
    update(c.angle, c.angleExpr, kDegree);
    update(c.edge1, c.edge1Expr, kDegree);
    update(c.edge2, c.edge2Expr, kDegree);
  }
  return ok;
}

bool EvaluateAllElementExpressions(LatticeModel& model, TraceSink* diagnostics) {
  ExpressionEvaluator evaluator(model.variables);
  bool ok = true;
  for (Element& e : model.latticeElements) {
    // The call stands left of && on purpose: with ok first, short-circuiting would skip all
    // elements after the first failure.
    ok = EvaluateElementExpressions(e, evaluator, diagnostics) && ok;
  }
  return ok;
}

bool ReevaluateAfterVariableChange(LatticeModel& model, TraceSink* diagnostics) {
  ExpressionEvaluator evaluator(model.variables);
  for (Variable& v : model.variables) {
    if (v.expression.empty()) continue;
    const EvalResult r = evaluator.Evaluate(v.expression);
    if (!r.failed) v.value = r.value;
  }
  return EvaluateAllElementExpressions(model, diagnostics);
}

}  // namespace zan
