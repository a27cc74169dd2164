/*
 * Checks every requested family against the whole lattice before writing any strength, so an error
 * leaves the model untouched. If a family is listed twice, the later value wins.
 */
#include "studies/moga/family_strengths.h"

namespace zan {
namespace {

bool HoldsStrength(const Element& e) {
  return e.kind == kSextupole || (e.kind == kMultipole && (e.multipole.order == 3 || e.multipole.order == 4));
}

void SetStrength(Element& e, double value) {
  if (e.kind == kMultipole) {
    e.multipole.bnl = value;
  } else {
    // The recorded value is integrated, so a thick sextupole stores it per length: 10 over 0.2 m
    // becomes k = 50.
    e.sext.k = e.length > 0.0 ? value / e.length : value;
  }
}

}  // namespace

std::string ApplyFamilyStrengths(LatticeModel& model, const std::vector<FamilyStrength>& strengths) {
  for (const auto& [family, value] : strengths) {
    bool found = false;
    for (const Element& e : model.latticeElements) {
      if (e.name != family) continue;
      if (!HoldsStrength(e)) return family + " is not a sextupole or octupole family of the lattice";
      found = true;
    }
    if (!found) return family + ": no such element in the lattice";
  }
  for (const auto& [family, value] : strengths) {
    for (Element& e : model.latticeElements) {
      if (e.name == family) SetStrength(e, value);
    }
  }
  return {};
}

}  // namespace zan
