// The usual owner of knobs below the windows: after every knob change it runs the optics (or,
// when the orbit window drives the knobs, the orbit) from the session's start position, then
// hands over to whoever redraws. The optics window, the command line and the benchmark share it.
#pragma once

#include <functional>

#include "core/model/lattice_model.h"
#include "optics/knobs/knob.h"
#include "optics/solution/optics_run.h"

namespace zan {

class OpticsKnobOwner : public KnobOwner {
 public:
  using Redraw = std::function<void(int number, KnobRerun rerun)>;

  OpticsKnobOwner(OpticsSession& session, LatticeModel& model, Redraw redraw = {});

  void KnobApplied(int number, KnobRerun rerun) override;

  // Runs so far, and the outcome of the last optics run.
  int Runs() const { return runs_; }
  const OpticsRunReport& LastReport() const { return report_; }

 private:
  OpticsSession& session_;
  LatticeModel& model_;
  Redraw redraw_;
  int runs_ = 0;
  OpticsRunReport report_;
};

}  // namespace zan
