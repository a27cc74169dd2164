// Sextupole and multipole families as knobs of the momentum scan, and their adjustment with
// Powell's minimiser so that the quantities of the optimisation set follow their targets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "numerics/powell.h"
#include "optics/momentum/momentum_targets.h"

namespace zan {

inline constexpr int kMaxMomentumKnobs = 32;

struct MomentumKnob {
  int element = -1;   // index into latticeElements
  std::string name;
  double base = 0.0;  // strength when the knobs were made
  double factor = 1.0;
  bool included = false;
  double Strength() const { return base * factor; }
};

// One knob per lattice element of kind sextupole or multipole whose strength is not within
// 1e-8 of 0, in element-table order, at most 32.
std::vector<MomentumKnob> MomentumKnobs(LatticeModel& model, MessageLog& log);

// Sets the element's strength to base x factor.
void ApplyMomentumKnob(LatticeModel& model, const MomentumKnob& knob, MessageLog& log);

// Called after every evaluation that scanned: normalised penalty and whether it is the best so
// far. Runs on the optimising thread.
using FamilyEvaluation = std::function<void(double normalised, bool improved)>;

// Minimises the normalised total penalty (1 at the start) over the factors of the included
// knobs (at most 24) with Powell, first step 0.501, fractional tolerance 0.001; every
// evaluation sets the strengths and reruns the scan points (with the scan's reference). Once
// control.aborted is set, evaluations return the last value without scanning, so a stop
// request costs at most the evaluation in progress. The final factors stay in place, and the
// scan and penalties are those of the returned point.
PowellSummary OptimizeFamilies(LatticeModel& model, MomentumScan& scan, MomentumTargets& targets,
                               int order, std::vector<MomentumKnob>& knobs, PowellControl& control,
                               MessageLog& log, const FamilyEvaluation& onEvaluation = {});

}  // namespace zan
