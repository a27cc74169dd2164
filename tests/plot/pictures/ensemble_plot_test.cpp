// The ensemble charts: a range that encloses bands, bars (from 0) and curves with room on every
// side, ignores values that do not exist, and survives an empty chart; the frame is black
// whatever colour the last curve had.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/base/recording_canvas.h"
#include "plot/pictures/ensemble_plot.h"

namespace zan {
namespace {

TEST(EnsemblePlot, RangeEnclosesEverythingWithRoom) {
  EnsembleChart chart;
  chart.bars.push_back({10.0, 12.0, 4.0, {}});
  chart.curves.push_back({{{8.0, 1.0}, {14.0, std::numeric_limits<double>::quiet_NaN()}}, {}, 1});
  const WorldRange r = EnsembleChartRange(chart);
  // x from 8 to 12 (the point without a value left out) with 3 % of the span on each side;
  // y from the bars' base 0 to 4 and 3 % above.
  EXPECT_DOUBLE_EQ(r.xmin, 8.0 - 0.12);
  EXPECT_DOUBLE_EQ(r.xmax, 12.0 + 0.12);
  EXPECT_DOUBLE_EQ(r.ymin, 0.0);
  EXPECT_DOUBLE_EQ(r.ymax, 4.0 + 0.12);
}

TEST(EnsemblePlot, EmptyAndFlatChartsGetAUsableRange) {
  const WorldRange empty = EnsembleChartRange({});
  EXPECT_LT(empty.xmin, empty.xmax);
  EXPECT_LT(empty.ymin, empty.ymax);
  EnsembleChart flat;
  flat.curves.push_back({{{2.0, 5.0}, {2.0, 5.0}}, {}, 1});
  const WorldRange r = EnsembleChartRange(flat);
  EXPECT_LT(r.xmin, 2.0);
  EXPECT_GT(r.xmax, 2.0);
  EXPECT_LT(r.ymin, 5.0);
  EXPECT_GT(r.ymax, 5.0);
}

TEST(EnsemblePlot, FrameIsBlackAfterColouredCurves) {
  EnsembleChart chart;
  chart.curves.push_back({{{0.0, 0.0}, {1.0, 1.0}}, {200, 0, 0}, 2});
  RecordingCanvas canvas;
  VPlot plot(canvas);
  plot.SetSize(400, 300);
  DrawEnsembleChart(plot, chart);
  // The last polyline drawn is the frame; the pen it was drawn with is the last pen set.
  const Pen* pen = nullptr;
  const draw_ops::Polyline* last = nullptr;
  for (const DrawOp& op : canvas.Ops()) {
    if (const auto* p = std::get_if<draw_ops::SetPen>(&op)) pen = &p->pen;
    if (const auto* l = std::get_if<draw_ops::Polyline>(&op)) last = l;
  }
  ASSERT_NE(last, nullptr);
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(last->points.size(), 5u);
  EXPECT_EQ(pen->colour, (Rgb{0, 0, 0}));
  EXPECT_EQ(pen->width, 1);
}

}  // namespace
}  // namespace zan
