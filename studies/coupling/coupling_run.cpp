/*
 * Solves the periodic optics in a fresh session, then decomposes the coupled matrix that session
 * holds, even when the optics run reports a failure.
 */
#include "studies/coupling/coupling_run.h"

#include "optics/solution/optics_run.h"

namespace zan {

CouplingRun RunCouplingAnalysis(const LatticeModel& model) {
  LatticeModel copy = model;
  OpticsSession session;
  SelectStart(session.options, copy, kStartPeriodic);
  CouplingRun run;
  run.periodic = !OpticsRun(session, copy, 0).AnyFailed();
  run.analysis = AnalyseCoupling(session.state.coupledTransferMatrix);
  return run;
}

}  // namespace zan
