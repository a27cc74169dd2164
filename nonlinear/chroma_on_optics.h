// The two-family chromaticity correction driven by the optics engine's chromaticity (periodic
// solution with the sextupole kicks on), for results that must hold on the tracked optics and
// not only on the analytic thin-kick sum.
#pragma once

#include "core/model/lattice_model.h"
#include "nonlinear/chroma_correction.h"
#include "nonlinear/chrom_model.h"

namespace zan {

struct RingChromaticity {
  bool solved = false;  // the periodic solution exists
  double x = 0.0, y = 0.0;
};

// The ring chromaticities of the optics engine at the current element strengths.
RingChromaticity OpticsChromaticity(LatticeModel& model);

struct ChromaOnOpticsResult {
  bool converged = false;
  RingChromaticity last;  // the optics' chromaticities at the final strengths
  int steps = 0;          // correction steps taken after the analytic one
};

// Runs CorrectChromaticity, then Newton steps with the analytic matrix on the difference
// between the ring targets and the optics' chromaticities until both agree within
// `tolerance`, at most `maxSteps` steps.
ChromaOnOpticsResult CorrectChromaticityOnOptics(ChromModel& chrom, LatticeModel& model,
                                                 const ChromaCorrection& c, double tolerance = 1e-9,
                                                 int maxSteps = 20);

}  // namespace zan
