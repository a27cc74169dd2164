// The sampler of the optics window: columns moved on by the history keep their points, a
// new run is sampled, and a change of the range samples everything anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/files/lattice_reader.h"
#include "optics/solution/optics_run.h"
#include "plot/pictures/optics_plot_curves.h"

namespace zan {
namespace {

bool SamePoints(const std::vector<SamplePoint>& a, const std::vector<SamplePoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].s != b[i].s || a[i].betax != b[i].betax || a[i].betay != b[i].betay || a[i].etax != b[i].etax) {
      return false;
    }
  }
  return true;
}

TEST(CurveSampler, ReusesThePointsOfColumnsTheHistoryMovedOn) {
  LatticeModel model;
  MessageLog log;
  ASSERT_TRUE(ReadLatticeFile(std::filesystem::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan", model, log));
  OpticsSession session;
  SelectStart(session.options, model, kStartPeriodic);
  AllocateOpticsTable(session.table, model);
  FineSamplingOptions range;
  range.sMin = 10.0;
  range.sMax = 60.0;
  range.ds = 0.05;
  Element& qf = model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, "QF1"))];
  CurveSampler sampler;
  std::vector<std::vector<SamplePoint>> column0;  // column 0 of each call
  for (int run = 0; run < 4; ++run) {
    qf.quad.k *= 1.01;
    OpticsRun(session, model, 0);
    const std::vector<ColumnCurves> curves = sampler.Sample(session.table, model, false, range);
    const std::vector<ColumnCurves> fresh = SampleOpticsCurves(session.table, model, false, range);
    ASSERT_EQ(curves.size(), fresh.size());
    ASSERT_EQ(static_cast<int>(curves.size()), std::min(run + 1, 3));
    // Drawing order as SampleOpticsCurves gives it, column 0 last and sampled as always.
    for (size_t i = 0; i < curves.size(); ++i) EXPECT_EQ(curves[i].column, fresh[i].column);
    EXPECT_TRUE(SamePoints(curves.back().points, fresh.back().points));
    column0.push_back(curves.back().points);
    // The earlier runs keep the points they were drawn with.
    for (const ColumnCurves& c : curves) {
      if (c.column == 0) continue;
      EXPECT_TRUE(SamePoints(c.points, column0[column0.size() - 1 - static_cast<size_t>(c.column)])) << run;
    }
  }
  // Another range: every column sampled anew from the table.
  range.sMax = 70.0;
  const std::vector<ColumnCurves> curves = sampler.Sample(session.table, model, false, range);
  const std::vector<ColumnCurves> fresh = SampleOpticsCurves(session.table, model, false, range);
  for (size_t i = 0; i < curves.size(); ++i) EXPECT_TRUE(SamePoints(curves[i].points, fresh[i].points));
}

}  // namespace
}  // namespace zan
