// Newton iteration of the chromaticity correction on the optics engine.
#include "nonlinear/chroma_on_optics.h"

#include <cmath>

#include "optics/solution/optics_run.h"

namespace zan {

// Each call starts from a new session and table, so a result depends on the strengths in `model`
// and not on an earlier iteration.
RingChromaticity OpticsChromaticity(LatticeModel& model) {
  OpticsSession session;
  const int start = SelectStart(session.options, model, kStartPeriodic);
  session.state.nonlinearKicks = true;
  AllocateOpticsTable(session.table, model);
  const OpticsRunReport report = OpticsRun(session, model, start);
  RingChromaticity r;
  r.solved = !report.failed[0];
  r.x = session.table.summaries[0].chromX;
  r.y = session.table.summaries[0].chromY;
  return r;
}

ChromaOnOpticsResult CorrectChromaticityOnOptics(ChromModel& chrom, LatticeModel& model,
                                                 const ChromaCorrection& c, double tolerance,
                                                 int maxSteps) {
  const double periods = chrom.periods == 0 ? 1.0 : chrom.periods;
  const double tx = chrom.options.targets[kTermChromX], ty = chrom.options.targets[kTermChromY];
  CorrectChromaticity(chrom, model, c);
  ChromaOnOpticsResult r;
  for (;;) {
    r.last = OpticsChromaticity(model);
    // A NaN would fail the tolerance test below and then enter both strengths through the next
    // step, so the loop ends here with converged still false.
    if (!r.last.solved || !std::isfinite(r.last.x) || !std::isfinite(r.last.y)) return r;
    const double dx = tx - r.last.x, dy = ty - r.last.y;
    if (std::abs(dx) <= tolerance && std::abs(dy) <= tolerance) {
      r.converged = true;
      return r;
    }
    // The limit is tested after the measurement, so r.last describes the final strengths even when
    // the steps run out. With maxSteps = 20 the optics run up to 21 times.
    if (r.steps == maxSteps) return r;
    // The matrix works on one period: a ring difference of 2 with 4 periods becomes a step of 0.5.
    StepChromaticity(chrom, model, c, dx / periods, dy / periods);
    ++r.steps;
  }
}

}  // namespace zan
