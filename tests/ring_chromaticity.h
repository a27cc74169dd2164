// The ring chromaticities of a periodic optics run of the test's own, with the sextupole kicks
// on: an independent check of what a chromaticity correction claims.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "optics/solution/optics_run.h"

namespace zan::test {

inline std::pair<double, double> RingChromaticityWithKicks(LatticeModel& model) {
  OpticsSession session;
  const int start = SelectStart(session.options, model, kStartPeriodic);
  session.state.nonlinearKicks = true;
  AllocateOpticsTable(session.table, model);
  EXPECT_FALSE(OpticsRun(session, model, start).AnyFailed());
  return {session.table.summaries[0].chromX, session.table.summaries[0].chromY};
}

}  // namespace zan::test
