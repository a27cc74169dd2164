/*
 * Collects sextupole and multipole strengths as scalable knobs and lets Powell's method vary their
 * factors to lower the penalty of a momentum scan. OptimizeFamilies needs a scan that has already
 * been run, because its first penalty sets the normalisation; each evaluation then changes the
 * model, the scan and the targets in place.
 */
#include "optics/momentum/momentum_families.h"

#include <cmath>

#include "core/model/element_kinds.h"

namespace zan {

namespace {
constexpr int kPrimary = 0;          // knob selector of the primary strength
constexpr double kZeroStrength = 1e-8;
constexpr double kFirstStep = 0.501;
constexpr double kTolerance = 0.001;
}  // namespace

std::vector<MomentumKnob> MomentumKnobs(LatticeModel& model, MessageLog& log) {
  std::vector<MomentumKnob> knobs;
  for (size_t e = 0; e < model.latticeElements.size() && knobs.size() < kMaxMomentumKnobs; ++e) {
    const Element& el = model.latticeElements[e];
    if (el.kind != kSextupole && el.kind != kMultipole) continue;
    const double value = GetKnobValue(model, static_cast<int>(e), kPrimary, log);
    // A factor cannot move a strength of zero, so such elements would be useless as knobs.
    if (std::abs(value) <= kZeroStrength) continue;
    MomentumKnob k;
    k.element = static_cast<int>(e);
    k.name = el.name;
    k.base = value;
    knobs.push_back(k);
  }
  return knobs;
}

void ApplyMomentumKnob(LatticeModel& model, const MomentumKnob& knob, MessageLog& log) {
  SetKnobValue(model, knob.element, kPrimary, knob.Strength(), log);
}

PowellSummary OptimizeFamilies(LatticeModel& model, MomentumScan& scan, MomentumTargets& targets,
                               int order, std::vector<MomentumKnob>& knobs, PowellControl& control,
                               MessageLog& log, const FamilyEvaluation& onEvaluation) {
  ComputePenalties(targets, scan, order);
  // A start penalty of 4 that falls to 1 is reported as 0.25; the tiny addend keeps the scale
  // finite when the start penalty is zero.
  const double scale = 1.0 / (targets.total + 1e-20);
  double best = 1.0;
  double last = 1.0;
  std::vector<MomentumKnob*> used;
  for (MomentumKnob& k : knobs) {
    // Points into the caller's vector, which must not be resized during the run. Included knobs
    // beyond the limit keep their factor.
    if (k.included && used.size() < static_cast<size_t>(kPowellMaxVariables)) used.push_back(&k);
  }
  std::vector<double> p;
  for (const MomentumKnob* k : used) p.push_back(k->factor);
  const auto objective = [&](std::span<const double> x) {
    if (control.aborted.load()) return last;
    for (size_t i = 0; i < used.size(); ++i) {
      used[i]->factor = x[i];
      ApplyMomentumKnob(model, *used[i], log);
    }
    RunMomentumScanPoints(scan, model);
    ComputePenalties(targets, scan, order);
    last = targets.total * scale;
    const bool improved = last < best;
    // Since best starts at 1, a point counts as improved only when it beats the starting
    // strengths.
    if (improved) best = last;
    if (onEvaluation) onEvaluation(last, improved);
    return last;
  };
  control.step = kFirstStep;
  const PowellSummary summary = Powell(p, objective, kTolerance, control);
  // The returned point, which the last evaluation need not have scanned.
  for (size_t i = 0; i < used.size(); ++i) {
    used[i]->factor = p[i];
    ApplyMomentumKnob(model, *used[i], log);
  }
  // Also runs after an abort, so that strengths, scan and penalties agree with the returned
  // factors.
  RunMomentumScanPoints(scan, model);
  ComputePenalties(targets, scan, order);
  return summary;
}

}  // namespace zan
