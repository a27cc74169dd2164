// The rows of the element setup grid: for every kind the parameters in order, each with its
// label, unit and display factor (the grid shows stored value × factor, e.g. a gap stored in m
// shown in mm), the format of the number, whether it may be an expression, and how an integer
// parameter is bounded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// Bounds of an integer parameter: a rounded value below `lowest` is raised to it when
// `raiseToLowest` (slices and orders), otherwise refused like one above `highest`.
struct IntegerBounds {
  int lowest;
  int highest;
  bool raiseToLowest;
};

struct SetupRow {
  std::string_view label;
  std::string_view unit;
  double factor;        // shown value = stored value × factor (1 for angles, see `degrees`)
  bool degrees;         // stored in rad, shown in degrees (× 180/pi)
  int precision;        // FormatAuto(precision, decimals) of the shown value
  int decimals;
  bool integer;         // rounded to a whole number, bounded by `bounds`
  IntegerBounds bounds;
  double (*get)(const Element&);
  void (*set)(Element&, double);
  // Where the parameter's expression is kept (in the shown unit: degrees for angles); nullptr
  // for parameters that take numbers only.
  const ExprRef* (*expr)(const Element&);

  bool AcceptsExpression() const { return expr != nullptr; }
};

// The expression slot of a row in an element that may be changed.
inline ExprRef* ExpressionSlot(Element& element, const SetupRow& row) {
  return row.expr != nullptr ? const_cast<ExprRef*>(row.expr(element)) : nullptr;
}

// The grid rows of a kind: the length for kinds with length, the kind's parameters, and the
// two apertures last.
std::vector<SetupRow> ElementSetupRows(int kind);

// The value a row shows for a stored value, and the stored value for a shown one.
double ShownValue(const SetupRow& row, double stored);
double StoredValue(const SetupRow& row, double shown);

// The text a row shows: its expression when it has one, else FormatAuto of value × factor
// (a whole number for integer rows).
std::string SetupRowText(const Element& element, const SetupRow& row);

// The caption of the type label: the kind name, "Variable" for a variable.
inline constexpr std::string_view kVariableTypeLabel = "Variable";
inline constexpr std::string_view kVariableRowLabel = "Expression";

}  // namespace zan
