// CanvasPlotter: the optics window's plotter. Same mapping as VPlot for positive ranges;
// the differences (no pixel range for empty ranges, axes with their own tick count, span
// and label values) are checked here.
#include "plot/base/canvas_plotter.h"

#include <gtest/gtest.h>

#include "plot/base/recording_canvas.h"
#include "../primitives.h"

namespace zan {
namespace {

using test::FromOps;
using test::MakeSegment;
using test::Segment;

// 300 × 200 canvas, margins left 40, right 10, top 10, bottom 30: plot area 250 × 160.
struct Plotter {
  RecordingCanvas canvas;
  CanvasPlotter plotter;
  Plotter() {
    plotter.Attach(canvas, 300, 200);
    plotter.SetMargins({40, 10, 10, 30});
  }
};

TEST(CanvasPlotter, MapsLikeVPlotForPositiveRanges) {
  Plotter p;
  p.plotter.SetRange({0, 5, 0, 8});
  EXPECT_EQ(p.plotter.PlotWidth(), 250);
  EXPECT_EQ(p.plotter.PlotHeight(), 160);
  EXPECT_DOUBLE_EQ(p.plotter.ScaleX(), 50.0);
  EXPECT_DOUBLE_EQ(p.plotter.ScaleY(), -20.0);
  EXPECT_EQ(p.plotter.ToPixelX(1), 90);
  EXPECT_EQ(p.plotter.ToPixelY(0), 170);
  EXPECT_EQ(p.plotter.ToPixelY(8), 10);
  EXPECT_DOUBLE_EQ(p.plotter.ToWorldX(190), 3.0);
}

TEST(CanvasPlotter, RangesThatAreNotPositiveKeepAFiniteScale) {
  Plotter p;
  // Empty x range: sx = plot width; reversed ranges count as not positive too.
  for (WorldRange r : {WorldRange{2, 2, 3, 3}, WorldRange{4, 2, 5, 3}}) {
    p.plotter.SetRange(r);
    EXPECT_DOUBLE_EQ(p.plotter.ScaleX(), 250.0);
    EXPECT_DOUBLE_EQ(p.plotter.ScaleY(), 1.0);
    EXPECT_EQ(p.plotter.ToPixelX(r.xmin + 1), 40 + 250);
    // sy = +1: y grows downwards from the bottom of the plot area.
    EXPECT_EQ(p.plotter.ToPixelY(r.ymin + 5), 175);
  }
}

TEST(CanvasPlotter, FontIsTwelvePointsTimesTheFactor) {
  Plotter p;
  const auto font = std::find_if(p.canvas.Ops().begin(), p.canvas.Ops().end(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::SetFont>(op);
  });
  ASSERT_NE(font, p.canvas.Ops().end());
  EXPECT_EQ(std::get<draw_ops::SetFont>(*font).font, (Font{"Courier New", 12, colours::kBlack, 0, false}));
  p.plotter.SetFontFactor(3);
  EXPECT_EQ(std::get<draw_ops::SetFont>(p.canvas.Ops().back()).font.pointSize, 36);
}

TEST(CanvasPlotter, FilledRectangleIsThePolygonOfItsCorners) {
  Plotter p;
  p.plotter.SetRange({0, 5, 0, 8});
  p.canvas.Clear();
  p.plotter.FilledRectangle(1, 0, 2, 1);
  ASSERT_EQ(p.canvas.Ops().size(), 1u);
  EXPECT_EQ(std::get<draw_ops::Polygon>(p.canvas.Ops()[0]).points,
            (std::vector<Point>{{90, 170}, {140, 170}, {140, 150}, {90, 150}}));
}

TEST(CanvasPlotter, ClearExtendsThePlotAreaByTheChosenMargins) {
  struct Case {
    bool left, right, top, bottom;
    Rect expected;
  };
  for (const Case& c : {Case{false, false, false, false, {40, 10, 290, 170}},
                        Case{true, false, false, true, {0, 10, 290, 200}},
                        Case{true, true, true, true, {0, 0, 300, 200}}}) {
    Plotter p;
    p.canvas.Clear();
    p.plotter.ClearPlotArea(c.left, c.right, c.top, c.bottom);
    const auto rect = std::find_if(p.canvas.Ops().begin(), p.canvas.Ops().end(), [](const DrawOp& op) {
      return std::holds_alternative<draw_ops::Rectangle>(op);
    });
    ASSERT_NE(rect, p.canvas.Ops().end());
    EXPECT_EQ(std::get<draw_ops::Rectangle>(*rect).rect, c.expected);
  }
}

TEST(CanvasPlotter, AxisLabelsItsOwnValuesAlongTheSpan) {
  Plotter p;
  p.plotter.SetRange({0, 5, 0, 8});
  p.canvas.Clear();
  // Bottom axis on the world span 1 … 4, labelled 0 … 30 with 4 ticks: raw step 10.
  p.plotter.Axis(kAxisBottom, colours::kBlack, "", 4, 1, 4, 0, 30);
  const auto prim = FromOps(p.canvas.Ops());
  std::vector<std::string> texts;
  for (const auto& t : prim.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "10", "20", "30"}));
  // Axis line from world 1 to 4 (pixels 90 … 240), ticks every 50 pixels (4-pixel ticks).
  std::vector<Segment> expected{MakeSegment({90, 170}, {240, 170})};
  for (int x : {90, 140, 190, 240}) expected.push_back(MakeSegment({x, 170}, {x, 174}));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(prim.segments, expected);
}

TEST(CanvasPlotter, VerticalAxisWithReversedLabels) {
  Plotter p;
  p.plotter.SetRange({0, 5, 0, 8});
  p.canvas.Clear();
  // Left axis on world y 0 … 8 labelled from 1 down to 0 over 3 ticks: raw step −0.5.
  p.plotter.Axis(kAxisLeft, colours::kBlack, "", 3, 0, 8, 1, 0);
  const auto prim = FromOps(p.canvas.Ops());
  std::vector<std::string> texts;
  for (const auto& t : prim.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1.0", "0.5", "0.0"}));
  // Label 1.0 at world 0 (row 170), 0.0 at world 8 (row 10).
  std::vector<Segment> expected{MakeSegment({40, 10}, {40, 170})};
  for (int y : {10, 90, 170}) expected.push_back(MakeSegment({36, y}, {40, y}));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(prim.segments, expected);
}

TEST(CanvasPlotter, DrawsNothingBeforeACanvasIsAttached) {
  CanvasPlotter plotter;
  plotter.SetRange({0, 1, 0, 1});
  plotter.MoveTo(0, 0);
  plotter.LineTo(1, 1);
  plotter.Axis(kAxisBottom, colours::kBlack, "x", 5, 0, 1, 0, 1);
  plotter.Fill(colours::kWhite);
  EXPECT_FALSE(plotter.Attached());
}

}  // namespace
}  // namespace zan
