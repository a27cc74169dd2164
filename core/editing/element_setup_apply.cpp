/*
 * Writes the texts of the setup grid back into an element, row by row. Each text is read as a
 * number or, failing that, handed to the evaluator; the result is converted from the shown to the
 * stored unit, rounded and bounded for integer rows, and written through the row's setter. Errors
 * and refused rows are collected in one shared result, so a bad cell does not keep the cells after
 * it from being stored.
 */
#include "core/editing/element_setup_apply.h"

#include <cmath>
#include <optional>

#include "core/text/format.h"

namespace zan {
namespace {

std::string RowError(const SetupRow& row, std::string_view reason) {
  return "Error for " + std::string(row.label) + "\n" + std::string(reason);
}

// The value to store for a shown value: rounded and bounded for integer rows.
std::optional<double> StorableValue(const SetupRow& row, double shown, std::string& error) {
  if (!std::isfinite(shown)) {
    error = "the value is not a finite number";
    return std::nullopt;
  }
  double stored = StoredValue(row, shown);
  if (!row.integer) return stored;
  // Rounding comes before the bounds, so with a lowest value of 1 an entry of 0.6 passes as 1. In
  // the default rounding mode ties go to the even number: 2.5 becomes 2, 3.5 becomes 4.
  stored = std::nearbyint(stored);
  const IntegerBounds& b = row.bounds;
  if (b.raiseToLowest && stored < b.lowest) stored = b.lowest;
  if (stored < b.lowest || stored > b.highest) {
    error = "a whole number from " + std::to_string(b.lowest) + " to " + std::to_string(b.highest) + " is expected";
    return std::nullopt;
  }
  return stored;
}

class RowReader {
 public:
  RowReader(Element& element, SetupMode mode, ExpressionEvaluator& evaluator, SetupApplied& applied)
      : element_(element), mode_(mode), evaluator_(evaluator), applied_(applied) {}

  void Read(std::size_t index, const SetupRow& row, const std::string& cell) {
    const std::string text = ToUpper(TrimSpaces(cell));
    ExprRef* slot = ExpressionSlot(element_, row);
    const std::string oldExpression = slot != nullptr && *slot ? **slot : std::string();
    // A real number left as shown keeps its digits; integer rows are shown exactly and always
    // read, so that their bounds hold (a new multipole's order 1 becomes 2).
    if (!row.integer && oldExpression.empty() && text == SetupRowText(element_, row)) return;

    const std::optional<double> number = ParseNumber(text);
    // A working copy still accepts a number where a number stood. A changed or deleted expression,
    // or an expression typed over a number, is only noted here; neither the value nor the slot is
    // touched.
    if (slot != nullptr && mode_ == SetupMode::kWorkingCopy) {
      const bool changed = oldExpression.empty() ? !number.has_value() : text != oldExpression;
      if (changed) {
        applied_.putBack.push_back(index);
        return;
      }
    }
    if (number) {
      // The slot is cleared only after the number was stored, so a number outside the bounds
      // leaves the old expression in force.
      if (Store(row, *number) && slot != nullptr) *slot = nullptr;
      return;
    }
    // The stored value stays as it is; only its link to the expression goes.
    if (text.empty() && slot != nullptr) {  // an empty field removes the expression
      *slot = nullptr;
      return;
    }
    const EvalResult result = evaluator_.Evaluate(text);
    if (result.failed) {
      applied_.errors.push_back(RowError(row, evaluator_.LastEvalError()));
      return;
    }
    // An unchanged text keeps its existing expression object, since a new one would end the
    // sharing between a definition and its working copies. The value is stored again all the same,
    // because variables in the expression may have changed.
    if (Store(row, result.value) && slot != nullptr && text != oldExpression) *slot = MakeExpr(text);
  }

 private:
  bool Store(const SetupRow& row, double shown) {
    std::string error;
    const std::optional<double> stored = StorableValue(row, shown, error);
    if (!stored) {
      applied_.errors.push_back(RowError(row, error));
      return false;
    }
    row.set(element_, *stored);
    return true;
  }

  Element& element_;
  SetupMode mode_;
  ExpressionEvaluator& evaluator_;
  SetupApplied& applied_;
};

}  // namespace

SetupApplied ApplySetupCells(Element& element, const std::vector<std::string>& cells, SetupMode mode,
                             ExpressionEvaluator& evaluator) {
  SetupApplied applied;
  RowReader reader(element, mode, evaluator, applied);
  const std::vector<SetupRow> rows = ElementSetupRows(element.kind);
  // Stops at the shorter of the two lists, so rows without a cell keep their values.
  for (std::size_t i = 0; i < rows.size() && i < cells.size(); ++i) reader.Read(i, rows[i], cells[i]);
  return applied;
}

}  // namespace zan
