/*
 * Both overloads select the periodic start and run from position 0; without a caller's session,
 * only what the run wrote into the model survives.
 */
#include "optics/solution/periodic_at_zero.h"

namespace zan {

bool SolvePeriodicAtZero(LatticeModel& model, OpticsSession& session) {
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  return !OpticsRun(session, model, 0).AnyFailed();
}

bool SolvePeriodicAtZero(LatticeModel& model) {
  OpticsSession session;
  return SolvePeriodicAtZero(model, session);
}

}  // namespace zan
