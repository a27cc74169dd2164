/*
 * Finds two relative strength changes, one per family, that bring a pair of measured ring values
 * to their targets. The members' strengths are recorded once, and each trial writes them anew from
 * that record before the ring is measured. A Newton loop takes the miss and a 2x2 Jacobian from
 * such trials and updates both factors together. The caller supplies the measure, so the same loop
 * serves tunes and chromaticities.
 */
#include "studies/ensemble/family_correction.h"

#include <cmath>
#include <vector>

#include "optics/solution/optics_with_errors.h"

namespace zan {

namespace {

double* StrengthOf(Element& e) {
  if (e.kind == kQuadrupole) return &e.quad.k;
  if (e.kind == kSextupole) return &e.sext.k;
  return nullptr;
}

// Every member of a family with its strength before the correction.
struct Member {
  size_t element = 0;
  double design = 0.0;
};

// The kind is compared as well as the name, so StrengthOf has a strength to return for each member
// as long as `kind` is quadrupole or sextupole. Indices are kept, not pointers.
std::vector<Member> Members(LatticeModel& model, const std::string& name, int kind) {
  std::vector<Member> members;
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    Element& e = model.latticeElements[i];
    if (e.name == name && e.kind == kind) members.push_back({i, *StrengthOf(e)});
  }
  return members;
}

// Factors apply to the recorded strengths and do not compound: k = 2 with e = 0.01 gives 2.02, and
// a later e = 0.03 gives 2.06, not 2.0806.
void Scale(LatticeModel& model, const std::array<std::vector<Member>, 2>& families, const RingPair& factors) {
  for (size_t f = 0; f < 2; ++f) {
    for (const Member& m : families[f]) {
      *StrengthOf(model.latticeElements[m.element]) = m.design * (1.0 + factors[f]);
      // The value is a plain number from now on: an expression would restore the design.
      model.latticeElements[m.element].quad.kExpr = nullptr;
    }
  }
}

// The periodic optics of the ring with its errors, sextupole kicks on: the tunes and
// chromaticities of the motion about its closed orbit.
std::optional<LatticeSummary> RingSummary(LatticeModel& model) {
  OpticsSession session;
  session.state.nonlinearKicks = true;
  if (!SolvePeriodicWithErrors(model, session)) return std::nullopt;
  return session.table.summaries[0];
}

}  // namespace

std::optional<RingPair> RingTunes(LatticeModel& model) {
  const std::optional<LatticeSummary> s = RingSummary(model);
  if (!s) return std::nullopt;
  return RingPair{static_cast<double>(s->tuneX), static_cast<double>(s->tuneY)};
}

std::optional<RingPair> RingChromaticities(LatticeModel& model) {
  const std::optional<LatticeSummary> s = RingSummary(model);
  if (!s) return std::nullopt;
  return RingPair{s->chromX, s->chromY};
}

// One element of the right kind is enough, even if others of that name differ in kind. The flag
// separates a name of the wrong kind from an unknown one.
std::string CheckFamily(const LatticeModel& model, const std::string& name, int kind) {
  bool exists = false;
  for (const Element& e : model.latticeElements) {
    if (e.name != name) continue;
    if (e.kind == kind) return {};
    exists = true;
  }
  const char* what = kind == kQuadrupole ? "quadrupole" : "sextupole";
  return exists ? name + " is not a " + what + " family of the lattice" : name + ": no such element in the lattice";
}

FamilyCorrection CorrectWithFamilies(LatticeModel& model, const std::array<std::string, 2>& names, int kind,
                                     const RingPair& target, const RingMeasure& measure, double tolerance) {
  FamilyCorrection result;
  for (const std::string& name : names) {
    result.error = CheckFamily(model, name, kind);
    if (!result.error.empty()) return result;
  }
  const std::array<std::vector<Member>, 2> families = {Members(model, names[0], kind), Members(model, names[1], kind)};
  RingPair e{0.0, 0.0};
  // The first pass measures with both factors zero, so a ring already on target returns with
  // `steps` 0; later `steps` counts the Newton updates made.
  for (result.steps = 0; result.steps <= kFamilyCorrectionSteps; ++result.steps) {
    Scale(model, families, e);
    const std::optional<RingPair> now = measure(model);
    if (!now) {
      result.error = "no periodic solution during the correction with " + names[0] + " and " + names[1];
      return result;
    }
    result.reached = *now;
    const RingPair miss{(*now)[0] - target[0], (*now)[1] - target[1]};
    // Both misses must be within tolerance. The model was last scaled with `e`, so it is returned
    // in the state just measured.
    if (std::abs(miss[0]) < tolerance && std::abs(miss[1]) < tolerance) {
      result.ok = true;
      result.factors = e;
      return result;
    }
    // The Jacobian d(quantity)/d(e_f) by forward differences.
    double jacobian[2][2];
    // Each trial shifts one family and leaves the model shifted; the Scale at the top of the next
    // pass, or the one after the loop, puts it right.
    for (size_t f = 0; f < 2; ++f) {
      RingPair shifted = e;
      shifted[f] += kFamilyDerivativeStep;
      Scale(model, families, shifted);
      const std::optional<RingPair> moved = measure(model);
      if (!moved) {
        result.error = "no periodic solution during the correction with " + names[0] + " and " + names[1];
        return result;
      }
      for (size_t q = 0; q < 2; ++q) jacobian[q][f] = ((*moved)[q] - (*now)[q]) / kFamilyDerivativeStep;
    }
    const double det = jacobian[0][0] * jacobian[1][1] - jacobian[0][1] * jacobian[1][0];
    // Written as a negated comparison so that a NaN determinant is caught too, along with zero.
    if (!(std::abs(det) > 0.0) || !std::isfinite(det)) {
      result.error = names[0] + " and " + names[1] + " cannot move the two values independently";
      return result;
    }
    // Solves J de = -miss by the inverse of the 2x2 matrix. With J = diag(2, 4) and miss (0.02,
    // 0.04), det is 8 and both factors fall by 0.01.
    e[0] -= (jacobian[1][1] * miss[0] - jacobian[0][1] * miss[1]) / det;
    e[1] -= (-jacobian[1][0] * miss[0] + jacobian[0][0] * miss[1]) / det;
  }
  Scale(model, families, e);
  result.error = "the correction with " + names[0] + " and " + names[1] + " did not converge";
  return result;
}

}  // namespace zan
