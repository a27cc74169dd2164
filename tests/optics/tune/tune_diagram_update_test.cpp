// What a run tells the tune diagram: the working point, the off-momentum tunes, or closing.
#include "optics/tune/tune_diagram_update.h"

#include <gtest/gtest.h>

#include <vector>

namespace zan {
namespace {

class RecordingDiagram : public TuneDiagramInput {
 public:
  struct TunePoint {
    bool line;
    double a, b, qy, qx;
  };
  void SetWorkingPoint(double qx, double qy) override { working.push_back({qx, qy}); }
  void ClearPoints() override {}
  void AddTunePoint(bool line, double a, double b, double qy, double qx) override {
    points.push_back({line, a, b, qy, qx});
  }
  void SetChromaticCurve(double, double, double, double, double, double, double) override {}
  void AddScanPoint(int, double, double) override {}
  std::vector<std::pair<double, double>> working;
  std::vector<TunePoint> points;
};

OpticsTable Summaries(int columns, std::vector<bool> solved) {
  OpticsTable table;
  table.columnCount = columns;
  const double dps[] = {0.0, -1.0, 1.0};
  for (size_t c = 0; c < solved.size(); ++c) {
    table.summaries[c].solved = solved[c];
    table.summaries[c].dp = dps[c];
    table.summaries[c].tuneX = 10.2L + static_cast<long double>(c) * 0.01L;
    table.summaries[c].tuneY = 7.2L - static_cast<long double>(c) * 0.01L;
  }
  return table;
}

TEST(TuneDiagramUpdate, WorkingPointAndSolvedMomentaOrNothing) {
  RecordingDiagram d;
  EXPECT_TRUE(UpdateTuneDiagram(d, Summaries(1, {true})));
  ASSERT_EQ(d.working.size(), 1u);
  EXPECT_DOUBLE_EQ(d.working[0].first, 10.2);
  EXPECT_DOUBLE_EQ(d.working[0].second, 7.2);
  EXPECT_TRUE(d.points.empty());

  // Momentum mode: the -dp column solved, the +dp column not.
  EXPECT_TRUE(UpdateTuneDiagram(d, Summaries(3, {true, true, false})));
  ASSERT_EQ(d.points.size(), 1u);
  EXPECT_TRUE(d.points[0].line);
  EXPECT_DOUBLE_EQ(d.points[0].a, 1.0);
  EXPECT_DOUBLE_EQ(d.points[0].b, -1.0);
  EXPECT_DOUBLE_EQ(d.points[0].qx, 10.21);
  EXPECT_DOUBLE_EQ(d.points[0].qy, 7.19);

  // No solution on momentum: the diagram is to close, nothing is set.
  RecordingDiagram none;
  EXPECT_FALSE(UpdateTuneDiagram(none, Summaries(3, {false, true, true})));
  EXPECT_TRUE(none.working.empty());
  EXPECT_TRUE(none.points.empty());
}

}  // namespace
}  // namespace zan
