/*
 * Resets the lattice model, looks up its entries by name, and moves strengths between knobs,
 * slices, working copies and definitions. Knob and slice functions touch only the element they are
 * given or find in `latticeElements`; the definitions stay as they were until CommitOrRevert runs.
 * That function pairs each working copy with the last definition of its name, compares the two
 * with ElementsEqual, and copies in one direction or the other as the user answers. Lookups scan
 * linearly and report a missing name as -1, or as an empty optional for kinds.
 */
#include "core/model/lattice_model.h"

#include <cmath>

#include "core/model/strength_variables.h"
#include "core/text/format.h"

namespace zan {

// Upper-cases both sides, so "h-corrector" finds "H-Corrector" and gives 15; the position in the
// kind table is the enum value itself.
std::optional<int> KindFromName(std::string_view name) {
  const std::string upper = ToUpper(name);
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (ToUpper(Kind(kind).name) == upper) return kind;
  }
  return std::nullopt;
}

void ResetLattice(LatticeModel& model) {
  model.definedElements.clear();
  model.latticeElements.clear();
  model.segments.clear();
  model.variables.clear();
  model.glob = GlobType{};
  // One default entry must remain as the lattice start: LatticeCount() subtracts it, so a reset
  // model counts 0 positions, where an empty vector would give -1.
  model.lattice.assign(1, LatticeEntry{});
  model.girders.clear();
  model.calibration.clear();
  model.allocationFile.clear();
  model.calibrationFile.clear();
  model.flags = LatticeFlags{};
  model.activeSegment = " ";
}

// Builds a fresh element and moves it over the old one, so expressions, allocations, the knob and
// parameters of a former kind all vanish. The name has to be moved out first, because the final
// assignment overwrites it.
void InitElement(Element& element, int kind, const GlobType& glob) {
  Element fresh;
  fresh.name = std::move(element.name);
  fresh.kind = kind;
  fresh.apertureX = glob.defaultApertureX;
  fresh.apertureY = glob.defaultApertureY;
  element = std::move(fresh);
}

int ElementIndex(const std::vector<Element>& elements, std::string_view name) {
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int SegmentIndex(const LatticeModel& model, std::string_view name) {
  for (size_t i = 0; i < model.segments.size(); ++i) {
    if (model.segments[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int VariableIndex(const LatticeModel& model, std::string_view name) {
  for (size_t i = 0; i < model.variables.size(); ++i) {
    if (model.variables[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Tested before an index is cast to size_t, where -1 would turn into a huge position.
bool ValidIndex(const std::vector<Element>& elements, int index) {
  return index >= 0 && index < static_cast<int>(elements.size());
}

}  // namespace

double GetKnobValue(LatticeModel& model, int index, int selector, MessageLog& log) {
  log.Log(kLogPlain, std::to_string(index) + "  " + std::to_string(selector));
  if (!ValidIndex(model.latticeElements, index)) return 0.0;
  const Element& e = model.latticeElements[static_cast<size_t>(index)];
  switch (e.kind) {
    case kDrift: return e.length;
    case kQuadrupole: return e.quad.k;
    case kBending: return e.bend.k;
    // With a length the knob shows the integrated strength: k = 10 and L = 0.2 give 2, and
    // SetKnobValue divides 2 by 0.2 to get 10 back. At zero length k is already integrated.
    case kSextupole: return e.length != 0.0 ? e.sext.k * e.length : e.sext.k;
    case kSolenoid: return e.solenoid.ks;
    // Kicks are stored in rad and shown in mrad: 0.002 appears as 2.
    case kKicker: return e.kicker.kick * 1000.0;
    case kCombined: return selector == 1 ? e.combined.angle : e.combined.k;
    case kMultipole: return e.multipole.bnl;
    case kHCorrector:
    case kVCorrector: return e.corrector.kick * 1000.0;
    default: return 0.0;
  }
}

void SetKnobValue(LatticeModel& model, int index, int selector, double value, MessageLog& log) {
  if (!ValidIndex(model.latticeElements, index)) {
    log.Log(kLogPlain, "putkval - unknown element code");
    return;
  }
  Element& e = model.latticeElements[static_cast<size_t>(index)];
  switch (e.kind) {
    case kDrift: e.length = value; break;
    case kQuadrupole: e.quad.k = value; break;
    case kBending: e.bend.k = value; break;
    case kSextupole: e.sext.k = e.length != 0.0 ? value / e.length : value; break;
    case kSolenoid: e.solenoid.ks = value; break;
    case kKicker: e.kicker.kick = value / 1000.0; break;
    case kCombined:
      if (selector == 0) {
        e.combined.k = value;
      } else {
        e.combined.angle = value;
      }
      break;
    case kMultipole: e.multipole.bnl = value; break;
    case kHCorrector:
    case kVCorrector: e.corrector.kick = value / 1000.0; break;
    default: log.Log(kLogPlain, "putkval - unknown element code");
  }
}

double SliceStrength(const Element& e) {
  switch (e.kind) {
    // The integrated strength is shared evenly among the slices: k = 10, L = 0.2 and 4 slices give
    // 0.5 each; SetSliceStrength turns 0.5 back into 10.
    case kSextupole: return e.length != 0.0 ? e.sext.k * e.length / e.sext.slices : e.sext.k;
    case kCombined: return e.combined.m * e.length / e.combined.slices;
    default: return 0.0;
  }
}

void SetSliceStrength(Element& e, double value) {
  switch (e.kind) {
    case kSextupole: e.sext.k = e.length != 0.0 ? value / e.length * e.sext.slices : value; break;
    case kCombined:
      if (e.length != 0.0) e.combined.m = value / e.length * e.combined.slices;
      break;
    default: break;
  }
}

bool ElementsEqual(const Element& a, const Element& b) {
  if (a.kind != b.kind) return false;
  // The tolerance is absolute, whatever the size of the values. A NaN never compares as the same,
  // not even with another NaN, so it counts as a change.
  auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-10; };
  if (!same(a.length, b.length) || !same(a.apertureX, b.apertureX) || !same(a.apertureY, b.apertureY)) {
    return false;
  }
  switch (a.kind) {
    case kQuadrupole: return same(a.quad.k, b.quad.k) && a.quad.kExpr == b.quad.kExpr;
    case kBending: {
      const BendingParams &p = a.bend, &q = b.bend;
      return same(p.angle, q.angle) && same(p.edge1, q.edge1) && same(p.edge2, q.edge2) && same(p.k, q.k) &&
             same(p.gap, q.gap) && same(p.k1in, q.k1in) && same(p.k1ex, q.k1ex) && same(p.k2in, q.k2in) &&
             same(p.k2ex, q.k2ex);
    }
    case kSextupole: return same(a.sext.k, b.sext.k) && a.sext.slices == b.sext.slices && a.sext.kExpr == b.sext.kExpr;
    case kSolenoid: return same(a.solenoid.ks, b.solenoid.ks);
    case kHCorrector:
    case kVCorrector: return same(a.corrector.kick, b.corrector.kick);
    case kSeptum:
      return same(a.septum.angle, b.septum.angle) && same(a.septum.dist, b.septum.dist) &&
             same(a.septum.thick, b.septum.thick);
    case kKicker:
      return same(a.kicker.kick, b.kicker.kick) && same(a.kicker.x, b.kicker.x) && same(a.kicker.t, b.kicker.t);
    case kCombined: {
      const CombinedParams &p = a.combined, &q = b.combined;
      return same(p.angle, q.angle) && same(p.edge1, q.edge1) && same(p.edge2, q.edge2) &&
             same(p.k1in, q.k1in) && same(p.k1ex, q.k1ex) && same(p.gap, q.gap) && same(p.k, q.k) &&
             same(p.m, q.m) && p.slices == q.slices;
    }
    case kMultipole: return same(a.multipole.bnl, b.multipole.bnl) && a.multipole.order == b.multipole.order;
    default: return true;
  }
}

namespace {

// Index of the last definition with this name, or -1.
int LastDefinition(const LatticeModel& model, std::string_view name) {
  // The test runs before the decrement, so three definitions are visited as 2, 1, 0, and an empty
  // table ends at once without the unsigned index wrapping.
  for (size_t i = model.definedElements.size(); i-- > 0;) {
    if (model.definedElements[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

Answer CommitOrRevert(LatticeModel& model, Confirm& confirm, std::vector<std::string>* notes) {
  bool differ = false;
  for (const Element& working : model.latticeElements) {
    const int d = LastDefinition(model, working.name);
    // A working copy without a definition has nothing to be compared with and never triggers the
    // question.
    if (d >= 0 && !ElementsEqual(working, model.definedElements[static_cast<size_t>(d)])) {
      differ = true;
      break;
    }
  }
  if (!differ) return Answer::kYes;
  const Answer answer = confirm.AskYesNoCancel("Save changes ?");
  if (answer == Answer::kCancel) return answer;
  if (answer == Answer::kYes) {
    // Must run before the copy loop, while the definitions still hold their old strengths;
    // afterwards both tables would agree.
    const std::vector<std::string> kept = KeepStrengthVariables(model);
    if (notes != nullptr) notes->insert(notes->end(), kept.begin(), kept.end());
  }
  for (Element& working : model.latticeElements) {
    const int d = LastDefinition(model, working.name);
    if (d < 0) continue;
    Element& definition = model.definedElements[static_cast<size_t>(d)];
    if (answer == Answer::kYes) {
      definition = working;
    } else {
      working = definition;
    }
  }
  return answer;
}

// Shorter names pass through whole, empty ones included; the cut counts bytes.
std::string CutName(std::string_view name) { return std::string(name.substr(0, kMaxNameLength)); }

}  // namespace zan
