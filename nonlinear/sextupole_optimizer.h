// Minimisation of the design penalty over the free sextupole families (neither locked nor
// off) with Powell's method. Each evaluation sets the strengths, runs the chromaticity and
// octupole corrections that are active, evaluates the terms and returns the penalty
// normalised to its value at the start. Strengths stay within +-kmax through the mapping
// b = kmax x / (|x| + 1) of the unbounded variables x.
#pragma once

#include <functional>
#include <optional>

#include "core/model/lattice_model.h"
#include "nonlinear/chroma_correction.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/octupole_svd.h"
#include "nonlinear/sextupole_penalty.h"
#include "numerics/powell.h"

namespace zan {

struct SextupoleDesign {
  TermWeights weights;
  TermArray scale = TermScale(TermScaleSettings{});
  std::optional<ChromaCorrection> chroma;  // active two-family correction
  OctupoleSvd* octupoles = nullptr;        // corrected when valid and automatic
};

// Corrections, terms and penalty at the current strengths: what every strength change does.
PenaltyResult EvaluateDesign(ChromModel& chrom, LatticeModel& model, const SextupoleDesign& design);

struct OptimizerProgress {
  long evaluation = 0;   // 1, 2, ... (evaluations that computed)
  double penalty = 0.0;  // normalised
  bool improved = false;  // a new best
};
// Called after each computed evaluation, on the thread of the run.
using OptimizerObserver = std::function<void(const OptimizerProgress&)>;

struct OptimizerResult {
  PowellEnd end = PowellEnd::kInvalidInput;
  bool aborted = false;
  double startPenalty = 0.0;  // P0
  double penalty = 0.0;       // final normalised penalty
  long evaluations = 0;       // evaluations that computed
  int variables = 0;
  double kmax = 0.0;          // possibly raised to 1.001 |b| of a family beyond it
};

// The run: the free families become variables, Powell with tolerance 0.001 and the initial
// step of `control`. `control.aborted` (set from any thread) stops it: no evaluation computes
// after the flag is seen and the best point found so far is applied. Sets `control.busy`
// while running.
OptimizerResult OptimizeSextupoles(ChromModel& chrom, LatticeModel& model, const SextupoleDesign& design,
                                   double kmax, PowellControl& control,
                                   const OptimizerObserver& observer = {});

}  // namespace zan
