// The lifetime histogram of the ensemble charts: bins over the spread of the seeds' lifetimes,
// every seed counted once (the longest in the last bin), the design marked; lifetimes that are
// all equal fill the middle bin of a range around them instead of the edge of an empty one.
#include "cli/jobs/ensemble_charts.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zan::cli {
namespace {

using Json = nlohmann::ordered_json;

EnsembleRecords WithLifetimes(const std::vector<double>& hours) {
  EnsembleRecords records;
  std::int64_t seed = 1;
  for (double h : hours) records[seed++] = Json{{"seed", seed}, {"touschek", {{"touschek_dynamic_h", h}}}};
  return records;
}

double Counted(const EnsembleChart& chart) {
  return std::accumulate(chart.bars.begin(), chart.bars.end(), 0.0,
                         [](double sum, const EnsembleBar& b) { return sum + b.height; });
}

TEST(EnsembleCharts, LifetimeBinsSpanTheSeedsAndCountEachOnce) {
  const Json design = {{"touschek", {{"touschek_dynamic_h", 2.5}}}};
  const EnsembleChart chart = EnsembleLifetimeChart(WithLifetimes({1.0, 2.0, 3.0, 3.0}), design);
  ASSERT_EQ(chart.bars.size(), 10u);
  EXPECT_DOUBLE_EQ(chart.bars.front().left, 1.0);
  EXPECT_DOUBLE_EQ(chart.bars.back().right, 3.0);
  EXPECT_EQ(Counted(chart), 4.0);
  EXPECT_EQ(chart.bars.back().height, 2.0);
  ASSERT_EQ(chart.curves.size(), 1u);  // the design's line, as high as the highest bar
  EXPECT_EQ(chart.curves[0].points[0].x, 2.5);
  EXPECT_EQ(chart.curves[0].points[1].y, 2.0);
}

TEST(EnsembleCharts, EqualLifetimesFillTheMiddleBin) {
  const EnsembleChart chart = EnsembleLifetimeChart(WithLifetimes({200.0, 200.0, 200.0}), Json());
  ASSERT_EQ(chart.bars.size(), 10u);
  EXPECT_EQ(Counted(chart), 3.0);
  const EnsembleBar& filled = chart.bars[5];
  EXPECT_EQ(filled.height, 3.0);
  EXPECT_NEAR(0.5 * (filled.left + filled.right), 200.0, 1e-9);
  // Bins 5 % of the value wide, five and a half of them below it.
  EXPECT_NEAR(200.0 - chart.bars.front().left, 55.0, 1e-9);
  EXPECT_NEAR(chart.bars.back().right - 200.0, 45.0, 1e-9);
}

}  // namespace
}  // namespace zan::cli
