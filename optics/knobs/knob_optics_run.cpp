/*
 * Runs the orbit or the optics within the knob's own call; an orbit run leaves the stored report
 * alone, and the count rises before the redraw, which can read both.
 */
#include "optics/knobs/knob_optics_run.h"

namespace zan {

OpticsKnobOwner::OpticsKnobOwner(OpticsSession& session, LatticeModel& model, Redraw redraw)
    : session_(session), model_(model), redraw_(std::move(redraw)) {}

void OpticsKnobOwner::KnobApplied(int number, KnobRerun rerun) {
  if (rerun == KnobRerun::kOrbit) {
    OrbitRun(session_, model_, session_.startPosition);
  } else {
    report_ = OpticsRun(session_, model_, session_.startPosition);
  }
  ++runs_;
  if (redraw_) redraw_(number, rerun);
}

}  // namespace zan
