/*
 * Keeps each knob and the lattice record it controls linked both ways: the knob holds the record's
 * index, the record holds the knob's number, and Release undoes both sides. User actions arrive
 * through SetValue, MoveSlider or Reset and end in Apply, which writes the model before it calls
 * the owner. Values come back the other way through CurrentValue and SetValue without apply, so
 * showing a change never starts another run. Code that indexes the model through a knob first
 * checks Live, because the tables may have been rebuilt since the connection.
 */
#include "optics/knobs/knob.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/expression.h"
#include "core/text/format.h"
#include "numerics/special_functions.h"
#include "optics/maps/element_expressions.h"

namespace zan {
namespace {

// Knob values below this count as zero when the range is chosen.
constexpr double kZeroKnobValue = 1e-6;
constexpr double kDefaultRange = 5.0;
// Primary strength of a knob on an element: selector 0 (a combined magnet's gradient).
constexpr int kKnobSelector = 0;

bool WithinMagnitude(double x) { return std::abs(x) <= kMaxKnobMagnitude; }  // false for NaN

std::string Shown(double x) { return FormatGeneral(x, 7); }

}  // namespace

// Kinds outside the switch count as not defined by an expression, so ConnectElement makes their
// knobs active.
bool KnobParameterIsExpression(const Element& e) {
  switch (e.kind) {
    case kDrift: return e.lengthExpr != nullptr;
    case kQuadrupole: return e.quad.kExpr != nullptr;
    case kBending: return e.bend.kExpr != nullptr;
    case kCombined: return e.combined.kExpr != nullptr;
    default: return false;
  }
}

std::vector<int> VariablesUsedByElements(LatticeModel& model) {
  // Old flags must go first; otherwise a variable that no expression uses any more would still be
  // reported.
  for (Variable& v : model.variables) v.used = false;
  EvaluateAllElementExpressions(model, nullptr);
  std::vector<int> used;
  for (size_t i = 0; i < model.variables.size(); ++i) {
    if (model.variables[i].used) used.push_back(static_cast<int>(i));
  }
  return used;
}

// The larger end of the range lies 10000 positions from zero: -5 to 5 gives 2000 positions per
// unit, 0 to 4 gives 2500. The divisor is not zero as long as min < max, which the range edits
// insist on.
double KnobState::Scale() const { return kKnobSliderSpan / std::max(std::abs(min), std::abs(max)); }
// The clamp matters because SetMin, SetMax and Narrow leave the value alone: with value 4 and a
// range of -2.5 to 2.5 the product is 16000 and the slider stays at its end, 10000.
int KnobState::SliderPosition() const { return std::clamp(static_cast<int>(std::lround(Scale() * value)), SliderMin(), SliderMax()); }
int KnobState::SliderMin() const { return static_cast<int>(std::lround(Scale() * min)); }
int KnobState::SliderMax() const { return static_cast<int>(std::lround(Scale() * max)); }

KnobBank::KnobBank(LatticeModel& model, MessageLog& log, KnobOwner& owner, TraceSink* diagnostics)
    : model_(model), log_(log), owner_(owner), diagnostics_(diagnostics) {}

// An unconnected knob has -1 in both indices and fails the last test. The element index is looked
// at first, as in Apply and CurrentValue.
bool KnobBank::Live(int n) const {
  if (!ValidKnob(n)) return false;
  const KnobState& knob = Knob(n);
  if (knob.element >= 0) return knob.element < static_cast<int>(model_.latticeElements.size());
  return knob.variable >= 0 && knob.variable < static_cast<int>(model_.variables.size());
}

void KnobBank::SetCount(int count) {
  const int n = std::clamp(count, 0, kMaxKnobs);
  while (Count() > n) {
    // Dropping the knob without releasing it would leave its number in the element or variable,
    // and a later connection to another knob would be refused.
    Release(knobs_.back());
    knobs_.pop_back();
  }
  while (Count() < n) {
    KnobState knob;
    // Set before the push, so that knob n always sits at index n - 1, which Knob and At rely on.
    knob.number = Count() + 1;
    knobs_.push_back(knob);
  }
}

void KnobBank::Release(KnobState& knob) {
  // The bounds are tested because the table may have become shorter since the knob was connected.
  if (knob.element >= 0 && knob.element < static_cast<int>(model_.latticeElements.size())) {
    model_.latticeElements[static_cast<size_t>(knob.element)].knob = -1;
  }
  if (knob.variable >= 0 && knob.variable < static_cast<int>(model_.variables.size())) {
    model_.variables[static_cast<size_t>(knob.variable)].knob = -1;
  }
  // The reset puts every field back to its default, so the number has to be carried across it.
  const int number = knob.number;
  knob = KnobState{};
  knob.number = number;
}

void KnobBank::SetRange(KnobState& knob) {
  // The range is symmetric and starts from twice the magnitude: a value of -1.7 hands 3.4 to
  // NiceCeil. Near zero that would give almost no width, hence the fixed default.
  if (std::abs(knob.value) > kZeroKnobValue) {
    knob.max = NiceCeil(2.0 * std::abs(knob.value));
    knob.min = -knob.max;
  } else {
    knob.min = -kDefaultRange;
    knob.max = kDefaultRange;
  }
}

KnobConnect KnobBank::ConnectElement(int n, int element) {
  if (!ValidKnob(n) || element < 0 || element >= static_cast<int>(model_.latticeElements.size())) return {};
  const Element& e = model_.latticeElements[static_cast<size_t>(element)];
  if (e.knob >= 0 && e.knob != n) return {false, "Element " + e.name + " is already connected."};
  if (!IsValidKind(e.kind) || Kind(e.kind).knobLabel.empty()) return {};
  KnobState& knob = At(n);
  // Every refusal comes before this line, so a refused connection keeps the old one. Release must
  // also precede the next assignment: when the same element is connected again, it clears that
  // element's knob number.
  Release(knob);
  model_.latticeElements[static_cast<size_t>(element)].knob = n;
  knob.element = element;
  knob.active = !KnobParameterIsExpression(e);
  knob.value = knob.startValue = GetKnobValue(model_, element, kKnobSelector, log_);
  knob.savedElement = model_.latticeElements[static_cast<size_t>(element)];
  SetRange(knob);
  // Only the lower end changes, since a length cannot be negative; a drift of zero length gets 0
  // to 5.
  if (e.kind == kDrift) knob.min = 0.0;
  Show(n);
  return {true, {}};
}

KnobConnect KnobBank::ConnectVariable(int n, int variable) {
  if (!ValidKnob(n) || variable < 0 || variable >= static_cast<int>(model_.variables.size())) return {};
  const Variable& v = model_.variables[static_cast<size_t>(variable)];
  if (v.knob >= 0 && v.knob != n) return {false, "Variable " + v.name + " is already connected."};
  KnobState& knob = At(n);
  // As for elements, release first and claim afterwards, so that reconnecting the same variable
  // does not end with its knob number cleared.
  Release(knob);
  model_.variables[static_cast<size_t>(variable)].knob = n;
  knob.variable = variable;
  knob.active = v.expression.empty();
  knob.value = knob.startValue = v.value;
  knob.savedVariable = v;
  SetRange(knob);
  Show(n);
  return {true, {}};
}

void KnobBank::Free(int n) {
  if (!ValidKnob(n)) return;
  Release(At(n));
  Show(n);
}

void KnobBank::FreeVariable(int variable) {
  for (KnobState& knob : knobs_) {
    // The test for a non-negative index is needed because unconnected knobs hold -1 and would
    // match an argument of -1. Free resets the knob in place, so the loop over knobs_ stays valid.
    if (knob.variable == variable && variable >= 0) Free(knob.number);
  }
}

void KnobBank::FreeElement(int element) {
  for (KnobState& knob : knobs_) {
    if (knob.element == element && element >= 0) Free(knob.number);
  }
}

// A knob that is not live is ignored without a message. All refusals happen before the first
// write, so value and range change together or not at all.
std::optional<std::string> KnobBank::SetValue(int n, double x, bool apply) {
  if (!Live(n)) return std::nullopt;
  KnobState& knob = At(n);
  // Updates that only show a value pass apply as false and get past this test, so a knob driven by
  // an expression still follows the lattice.
  if (apply && !knob.active) return "The knob only shows this value: it is defined by an expression.";
  if (!WithinMagnitude(x)) return "Knob value out of range: " + Shown(x);
  const bool drift = knob.element >= 0 && model_.latticeElements[static_cast<size_t>(knob.element)].kind == kDrift;
  if (drift && x < 0.0) return "A drift length cannot be negative: " + Shown(x);
  const double previous = knob.value;
  knob.value = x;
  // Widen by half the range until x fits: the number of steps at once, so that a value far
  // outside a narrow range costs no long loop.
  const double d = (knob.max - knob.min) / 2.0;
  // Only the end that x passed moves. With -5 to 5 and x = 23, d is 5: three steps at once bring
  // max to 20, and the loop adds one more to reach 25. The loop also runs on equality, so a
  // widened end lies strictly beyond x; x equal to the old max widens nothing.
  if (x > knob.max) {
    knob.max += d * std::max(std::floor((x - knob.max) / d), 0.0);
    while (knob.max <= x) knob.max += d;
  } else if (x < knob.min) {
    knob.min -= d * std::max(std::floor((knob.min - x) / d), 0.0);
    while (knob.min >= x) knob.min -= d;
  }
  Show(n);
  // An unchanged value causes no run of the optics.
  if (apply && x != previous) Apply(n);
  return std::nullopt;
}

void KnobBank::MoveSlider(int n, int position) {
  if (!Live(n) || !At(n).active) return;
  KnobState& knob = At(n);
  // Clamped to the current range, so the slider cannot widen it as SetValue does. With -5 to 5,
  // position 1234 becomes 1234 / 2000 = 0.617.
  const int p = std::clamp(position, knob.SliderMin(), knob.SliderMax());
  const double x = p / knob.Scale();
  if (x == knob.value) return;
  knob.value = x;
  Show(n);
  Apply(n);
}

std::optional<std::string> KnobBank::SetMin(int n, double min) {
  if (!Live(n)) return std::nullopt;
  KnobState& knob = At(n);
  if (!WithinMagnitude(min)) return "Knob value out of range: " + Shown(min);
  // Equal ends are refused too, which keeps the width positive for SetValue and the divisor in
  // Scale away from zero. The value itself is neither moved nor applied.
  if (!(min < knob.max)) return "The minimum must lie below the maximum " + Shown(knob.max) + ".";
  if (knob.element >= 0 && model_.latticeElements[static_cast<size_t>(knob.element)].kind == kDrift && min < 0.0) {
    return "A drift length cannot be negative: " + Shown(min);
  }
  knob.min = min;
  Show(n);
  return std::nullopt;
}

std::optional<std::string> KnobBank::SetMax(int n, double max) {
  if (!Live(n)) return std::nullopt;
  KnobState& knob = At(n);
  if (!WithinMagnitude(max)) return "Knob value out of range: " + Shown(max);
  if (!(max > knob.min)) return "The maximum must lie above the minimum " + Shown(knob.min) + ".";
  knob.max = max;
  Show(n);
  return std::nullopt;
}

void KnobBank::Widen(int n) {
  if (!Live(n)) return;
  KnobState& knob = At(n);
  // Both ends are tested before either is doubled, so the range never grows on one side only: with
  // max at 600000 nothing changes. A drift's minimum of 0 stays 0.
  if (!WithinMagnitude(2.0 * knob.min) || !WithinMagnitude(2.0 * knob.max)) return;
  knob.min *= 2.0;
  knob.max *= 2.0;
  Show(n);
}

// Changes the range only; a value now outside it is kept, and the slider rests at its end.
void KnobBank::Narrow(int n) {
  if (!Live(n)) return;
  KnobState& knob = At(n);
  // Halving keeps min < max unless both reach the smallest doubles.
  if (!(knob.min / 2.0 < knob.max / 2.0)) return;
  knob.min /= 2.0;
  knob.max /= 2.0;
  Show(n);
}

void KnobBank::Reset(int n) {
  if (!Live(n) || !At(n).active) return;
  KnobState& knob = At(n);
  knob.value = knob.startValue;
  if (knob.savedElement) {
    // The whole record is put back, not just the primary strength, so other edits made to it since
    // the connection are lost as well. The range stays as it is.
    Element& e = model_.latticeElements[static_cast<size_t>(knob.element)];
    e = *knob.savedElement;
    e.knob = n;
  } else if (knob.savedVariable) {
    Variable& v = model_.variables[static_cast<size_t>(knob.variable)];
    v = *knob.savedVariable;
    v.knob = n;
  }
  Show(n);
  Apply(n);
}

void KnobBank::Apply(int n) {
  if (!Live(n) || !At(n).active) return;
  const KnobState& knob = At(n);
  if (knob.element >= 0) {
    // Written before the owner is told, because the owner may run the optics within the call.
    SetKnobValue(model_, knob.element, kKnobSelector, knob.value, log_);
    const bool drift = model_.latticeElements[static_cast<size_t>(knob.element)].kind == kDrift;
    owner_.KnobApplied(n, orbitDrives_ ? KnobRerun::kOrbit : (drift ? KnobRerun::kOpticsWhole : KnobRerun::kOptics));
    return;
  }
  model_.variables[static_cast<size_t>(knob.variable)].value = knob.value;
  // With the orbit window driving, a variable knob stops here: no expressions are evaluated and
  // the owner is not called.
  if (orbitDrives_) return;
  ReevaluateExpressions();
  for (KnobState& other : knobs_) {
    // Other knobs may show strengths that depend on this variable. Passing false only refreshes
    // them; with true each would call Apply again and the knobs would set each other off.
    if (other.number != n && Live(other.number)) SetValue(other.number, CurrentValue(other), false);
  }
  owner_.KnobApplied(n, KnobRerun::kOpticsWhole);
}

void KnobBank::Refresh() {
  for (KnobState& knob : knobs_) {
    // The returned message is dropped, so a lattice value that SetValue refuses leaves this knob's
    // display as it was.
    if (Live(knob.number)) SetValue(knob.number, CurrentValue(knob), false);
  }
}

// The caller must have checked Live, since the indices are used here without a bounds test.
double KnobBank::CurrentValue(const KnobState& knob) {
  if (knob.element >= 0) return GetKnobValue(model_, knob.element, kKnobSelector, log_);
  return model_.variables[static_cast<size_t>(knob.variable)].value;
}

void KnobBank::ReevaluateExpressions() { ReevaluateAfterVariableChange(model_, diagnostics_); }

void KnobBank::Show(int n) {
  // The observer is optional, and calling an empty std::function would throw.
  if (observer_) observer_(n);
}

}  // namespace zan
