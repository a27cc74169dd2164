// Two ring quantities (the tunes, the chromaticities) brought back to targets by two magnet
// families. A family is every lattice element of its name, including the per-position copies
// that strength errors make, so each member keeps its own error while the family's common
// factor moves: strengths k_i (1 + e_f). The factors come from Newton steps on the 2x2
// Jacobian, taken by finite differences, of the quantities of the optics engine.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/model/lattice_model.h"

namespace zan {

using RingPair = std::array<double, 2>;
// The two quantities of a model; nothing when the model has no periodic solution.
using RingMeasure = std::function<std::optional<RingPair>(LatticeModel&)>;

struct FamilyCorrection {
  bool ok = false;
  std::string error;      // why not ok
  RingPair factors{};     // relative change e of each family's strengths
  RingPair reached{};     // the quantities at the end
  int steps = 0;
};

inline constexpr int kFamilyCorrectionSteps = 20;
inline constexpr double kFamilyDerivativeStep = 1e-5;  // relative strength change of a difference

// The tunes and chromaticities of the periodic solution at dp/p = 0 with the ring's errors
// (about its closed orbit) and the sextupole kicks.
std::optional<RingPair> RingTunes(LatticeModel& model);
std::optional<RingPair> RingChromaticities(LatticeModel& model);

// Empty when `name` names elements of kind `kind` in the model, else what is wrong.
std::string CheckFamily(const LatticeModel& model, const std::string& name, int kind);

// Scales the two families of kind `kind` (kQuadrupole or kSextupole) until `measure` gives
// `target` within `tolerance`.
FamilyCorrection CorrectWithFamilies(LatticeModel& model, const std::array<std::string, 2>& names, int kind,
                                     const RingPair& target, const RingMeasure& measure, double tolerance);

}  // namespace zan
