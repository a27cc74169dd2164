// The sextupole optimiser's objective and run.
#include "nonlinear/sextupole_optimizer.h"

#include <cmath>
#include <vector>

namespace zan {

namespace {

// Turns a design into one penalty number and minimises it over the strengths of the free sextupole
// families. EvaluateDesign runs the active corrections before the terms are summed up;
// OptimizeSextupoles wraps it in an objective for Powell, divides by the starting penalty and
// remembers the best point itself. Both work directly on chrom and model, so strengths change
// throughout a run.
constexpr double kPowellTolerance = 0.001;
constexpr double kTiny = 1e-20;

}  // namespace

PenaltyResult EvaluateDesign(ChromModel& chrom, LatticeModel& model, const SextupoleDesign& design) {
  if (design.chroma) CorrectChromaticity(chrom, model, *design.chroma);
  if (design.octupoles != nullptr && design.octupoles->automatic && design.octupoles->valid) {
    // The terms are evaluated before the octupole correction so that they include the chromaticity
    // step, and again below because the correction changes strengths.
    EvaluateTerms(chrom);
    OctupoleCorrect(*design.octupoles, chrom, model, design.weights, design.scale);
  }
  EvaluateTerms(chrom);
  return Penalty(chrom, design.weights, design.scale);
}

OptimizerResult OptimizeSextupoles(ChromModel& chrom, LatticeModel& model, const SextupoleDesign& design,
                                   double kmax, PowellControl& control, const OptimizerObserver& observer) {
  OptimizerResult result;
  control.busy = true;
  EvaluateTerms(chrom);
  result.startPenalty = Penalty(chrom, design.weights, design.scale).penalty;
  const double norm = 1.0 / (result.startPenalty + kTiny);

  std::vector<int> free;
  std::vector<double> x;
  for (int f = 0; f < static_cast<int>(chrom.families.size()); ++f) {
    const SextFamily& fam = chrom.families[static_cast<size_t>(f)];
    if (fam.locked || fam.off) continue;
    free.push_back(f);
    // All families share one kmax, so it is settled before any variable is computed. With kmax 10
    // and a family at 12 it becomes 12.012, and that family starts at x = 12 / 0.012 = 1000.
    if (std::abs(fam.totalStrength) > kmax) kmax = 1.001 * std::abs(fam.totalStrength);
  }
  for (int f : free) {
    const double b = chrom.families[static_cast<size_t>(f)].totalStrength;
    // Inverse of the mapping in apply: with kmax 10, b = 5 gives x = 1, and 10 * 1 / 2 returns 5.
    x.push_back(b / (kmax - std::abs(b)));
  }
  result.kmax = kmax;
  result.variables = static_cast<int>(free.size());

  auto apply = [&](std::span<const double> v) {
    for (size_t i = 0; i < free.size(); ++i) {
      const SextFamily& fam = chrom.families[static_cast<size_t>(free[i])];
      const double b = kmax * v[i] / (std::abs(v[i]) + 1.0);
      SetFamilyStrength(chrom, model, free[i], b / fam.slices);
    }
  };
  // The start counts as 1 after normalisation, so only a lower penalty replaces it, and without
  // one bestX still holds the starting strengths.
  double best = 1.0, last = 1.0;
  std::vector<double> bestX = x;
  const PowellObjective objective = [&](std::span<const double> v) {
    if (control.aborted) {
      control.runAway = true;  // ends the bracketing; the line search sees a flat function
      return last;
    }
    apply(v);
    last = EvaluateDesign(chrom, model, design).penalty * norm;
    ++result.evaluations;
    const bool improved = last < best;
    if (improved) {
      best = last;
      bestX.assign(v.begin(), v.end());
    }
    if (observer) observer({result.evaluations, last, improved});
    return last;
  };
  if (!free.empty()) {
    const PowellSummary summary = Powell(x, objective, kPowellTolerance, control);
    result.end = summary.end;
  }
  result.aborted = control.aborted;
  // Powell's last trial need not be the best one. Without evaluations the strengths were never
  // touched and need no restoring.
  if (result.evaluations > 0) apply(bestX);  // the lowest penalty met, also after a break
  // Brings corrections and terms in line with the strengths just applied; this evaluation is not
  // counted.
  result.penalty = EvaluateDesign(chrom, model, design).penalty * norm;
  control.busy = false;
  return result;
}

}  // namespace zan
