#include "studies/orbit/strength_errors.h"

#include <algorithm>

namespace zan {

namespace {

// The rms of the element's class and the strength it scales; null for a class without errors.
double* ErringStrength(Element& element, const StrengthErrorInputs& in, double& rms) {
  switch (element.kind) {
    case kQuadrupole: rms = in.quad; return &element.quad.k;
    case kBending: rms = in.bend; return &element.bend.k;
    case kCombined: rms = in.bend; return &element.combined.k;
    case kSextupole: rms = in.sext; return &element.sext.k;
    default: rms = 0.0; return nullptr;
  }
}

}  // namespace

void ApplyStrengthErrors(LatticeModel& model, const StrengthErrorInputs& inputs, double cut, UniformRandom& random) {
  if (!inputs.Any()) return;
  cut = std::max(1.0, cut);
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    Element copy = model.latticeElements[static_cast<size_t>(entry.element)];
    double rms = 0.0;
    double* strength = ErringStrength(copy, inputs, rms);
    if (strength == nullptr || rms == 0.0) continue;
    *strength *= 1.0 + rms * GaussCut(random, cut);
    // The copy's value is a plain number from now on; its expression would restore the design.
    copy.quad.kExpr = copy.bend.kExpr = copy.combined.kExpr = nullptr;
    copy.instance = true;
    entry.element = static_cast<int>(model.latticeElements.size());
    model.latticeElements.push_back(std::move(copy));
  }
}

}  // namespace zan
