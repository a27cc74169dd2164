/*
 * Lists what matching may vary between two lattice positions and reads or writes those strengths
 * by id. Candidates are gathered kind by kind from the elements, then from the variables their
 * expressions read. The ids in that list are what the accessors take, which send an id below
 * kVariableKnobBase to the element accessors and others straight to the variable table. Setting a
 * variable changes only its value, so the caller must re-evaluate the expressions afterwards.
 */
#include "optics/matching/match_knobs.h"

#include <algorithm>

#include "core/expressions/expression.h"
#include "optics/maps/element_expressions.h"

namespace zan {

namespace {

// This order is also the order of the candidates, and decides which kinds get in first when the
// limit of kMaxMatchCandidates is reached.
constexpr int kCandidateKinds[] = {kQuadrupole, kSolenoid, kBending, kCombined, kDrift};

// Whether the strength a knob would vary is a plain number.
bool FreeStrength(const Element& e) {
  // A strength with an expression is refused, since re-evaluation would replace the value a knob
  // had set.
  switch (e.kind) {
    case kDrift: return !e.lengthExpr;
    case kQuadrupole: return !e.quad.kExpr;
    case kBending: return !e.bend.kExpr;
    case kCombined: return !e.combined.kExpr;
    case kSolenoid: return true;
    default: return false;
  }
}

// Variables read by the expressions of the elements at positions lo+1 .. hi: the used flags are
// cleared, those expressions evaluated (on copies, so nothing changes) and the flags restored.
std::vector<bool> VariablesRead(LatticeModel& model, int lo, int hi) {
  std::vector<bool> saved;
  for (Variable& v : model.variables) {
    saved.push_back(v.used);
    v.used = false;
  }
  ExpressionEvaluator evaluator(model.variables);
  for (int j = lo + 1; j <= hi; ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
    Element copy = model.latticeElements[static_cast<size_t>(e)];
    EvaluateElementExpressions(copy, evaluator, nullptr);
  }
  std::vector<bool> read;
  for (size_t i = 0; i < model.variables.size(); ++i) {
    // The flag must be collected before the saved one overwrites it.
    read.push_back(model.variables[i].used);
    model.variables[i].used = saved[i];
  }
  return read;
}

}  // namespace

std::vector<MatchKnob> CandidateKnobs(LatticeModel& model, int a, int b, bool includeBends) {
  const int n = model.LatticeCount();
  // Clamping to 0..n keeps the positions lo+1 to hi within 1..n, and equal positions give an empty
  // range.
  const int lo = std::clamp(std::min(a, b), 0, n);
  const int hi = std::clamp(std::max(a, b), 0, n);
  std::vector<MatchKnob> knobs;
  auto full = [&] { return static_cast<int>(knobs.size()) >= kMaxMatchCandidates; };
  for (int kind : kCandidateKinds) {
    if (kind == kBending && !includeBends) continue;
    for (int j = lo + 1; j <= hi && !full(); ++j) {
      const int e = model.lattice[static_cast<size_t>(j)].element;
      if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
      const Element& element = model.latticeElements[static_cast<size_t>(e)];
      if (element.kind != kind || !FreeStrength(element)) continue;
      // An element may stand at several positions, but its strength is one knob.
      if (std::any_of(knobs.begin(), knobs.end(), [e](const MatchKnob& k) { return k.id == e; })) continue;
      knobs.push_back({e, element.name, kind});
    }
  }
  const std::vector<bool> read = VariablesRead(model, lo, hi);
  for (size_t i = 0; i < model.variables.size() && !full(); ++i) {
    if (read[i] && model.variables[i].expression.empty()) {
      // The variable at index 3 gets id 1003.
      knobs.push_back({kVariableKnobBase + static_cast<int>(i), model.variables[i].name, -1});
    }
  }
  return knobs;
}

double KnobValue(LatticeModel& model, int id, MessageLog& log) {
  if (id < kVariableKnobBase) return GetKnobValue(model, id, 0, log);
  const size_t i = static_cast<size_t>(id - kVariableKnobBase);
  // An index past the table reads as 0, and SetKnob ignores it.
  return i < model.variables.size() ? model.variables[i].value : 0.0;
}

void SetKnob(LatticeModel& model, int id, double value, MessageLog& log) {
  if (id < kVariableKnobBase) {
    SetKnobValue(model, id, 0, value, log);
    return;
  }
  const size_t i = static_cast<size_t>(id - kVariableKnobBase);
  if (i < model.variables.size()) model.variables[i].value = value;
}

std::vector<double> KnobValues(LatticeModel& model, const std::vector<int>& ids, MessageLog& log) {
  std::vector<double> values;
  values.reserve(ids.size());
  for (int id : ids) values.push_back(KnobValue(model, id, log));
  return values;
}

void SetKnobs(LatticeModel& model, const std::vector<int>& ids, const std::vector<double>& values,
              MessageLog& log) {
  // Stops at the shorter list, leaving knobs without a value unchanged.
  for (size_t j = 0; j < ids.size() && j < values.size(); ++j) SetKnob(model, ids[j], values[j], log);
}

}  // namespace zan
