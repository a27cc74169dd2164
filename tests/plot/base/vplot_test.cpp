// VPlot: world/pixel mapping, equal aspect, resolution, symbols and glyphs, polygons,
// circles, zero lines, axes and SetupAxes, checked on the primitives it draws.
#include "plot/base/vplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plot/base/recording_canvas.h"
#include "../primitives.h"

namespace zan {
namespace {

using test::FromOps;
using test::MakeSegment;
using test::Segment;

// A 200 × 100 figure with 10-pixel margins: plot area 180 × 80 from (10, 10) to (190, 90).
std::vector<Segment> Sorted(std::vector<Segment> s) {
  std::sort(s.begin(), s.end());
  return s;
}

struct Figure {
  RecordingCanvas canvas;
  VPlot plot{canvas};
  Figure() { plot.SetSize(200, 100); }
};

TEST(VPlotMapping, WorldToPixelAndBack) {
  Figure f;
  f.plot.SetRange({0, 9, 0, 4});  // 20 pixels per unit both ways
  EXPECT_EQ(f.plot.PlotWidth(), 180);
  EXPECT_EQ(f.plot.PlotHeight(), 80);
  EXPECT_EQ(f.plot.ToPixelX(0), 10);
  EXPECT_EQ(f.plot.ToPixelX(9), 190);
  EXPECT_EQ(f.plot.ToPixelY(0), 90);
  EXPECT_EQ(f.plot.ToPixelY(4), 10);
  EXPECT_EQ(f.plot.ToPixelX(0.5), 20);
  EXPECT_EQ(f.plot.ToPixelY(1.0), 70);
  // (x − xmin)·sx = 0.6 and 0.4 pixels round to the nearest pixel.
  EXPECT_EQ(f.plot.ToPixelX(0.03), 11);
  EXPECT_EQ(f.plot.ToPixelX(0.02), 10);
  EXPECT_DOUBLE_EQ(f.plot.ToWorldX(110), 5.0);
  EXPECT_DOUBLE_EQ(f.plot.ToWorldY(50), 2.0);
  EXPECT_DOUBLE_EQ(f.plot.WorldLengthX(40), 2.0);
  EXPECT_DOUBLE_EQ(f.plot.WorldLengthY(40), 2.0);
}

TEST(VPlotMapping, OriginAndMarginsShiftThePlotArea) {
  Figure f;
  f.plot.SetOrigin(5, 7);
  f.plot.SetMargins({30, 20, 15, 25});
  f.plot.SetRange({-1, 1, -1, 1});
  // Plot area: 200 − 30 − 20 = 150 wide, 100 − 15 − 25 = 60 high.
  EXPECT_EQ(f.plot.ToPixelX(-1), 5 + 30);
  EXPECT_EQ(f.plot.ToPixelX(1), 5 + 30 + 150);
  EXPECT_EQ(f.plot.ToPixelY(-1), 7 + 100 - 25);
  EXPECT_EQ(f.plot.ToPixelY(1), 7 + 100 - 25 - 60);
  EXPECT_EQ(f.plot.PlotArea(), (Rect{35, 22, 185, 82}));
}

TEST(VPlotMapping, ReversedRangeMirrorsTheAxis) {
  Figure f;
  f.plot.SetRange({9, 0, 0, 4});
  EXPECT_EQ(f.plot.ToPixelX(9), 10);
  EXPECT_EQ(f.plot.ToPixelX(0), 190);
}

TEST(VPlotMapping, ZeroWidthRangeMapsOnePixelPerUnit) {
  Figure f;
  f.plot.SetRange({5, 5, 2, 2 + 1e-21});
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), 1.0);
  EXPECT_DOUBLE_EQ(f.plot.ScaleY(), -1.0);
  // The range becomes the pixel range of the plot area.
  EXPECT_EQ(f.plot.Range(), (WorldRange{0, 180, 0, 80}));
  EXPECT_EQ(f.plot.ToPixelX(3), 13);
  EXPECT_EQ(f.plot.ToPixelY(3), 87);
  EXPECT_DOUBLE_EQ(f.plot.ToWorldY(87), 3.0);
  // A range just above the limit keeps its own scale.
  f.plot.SetRange({0, 1e-19, 0, 1});
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), 180 / 1e-19);
}

TEST(VPlotMapping, NonFiniteInputStaysFiniteAndBounded) {
  Figure f;
  f.plot.SetRange({0, std::nan(""), 0, 1});
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), 1.0);
  f.plot.SetRange({0, 1, 0, 1});
  // Far-off and NaN points land far outside any surface instead of overflowing.
  EXPECT_EQ(f.plot.ToPixelX(1e300), 10 + 100000000);
  EXPECT_EQ(f.plot.ToPixelX(std::nan("")), 10 - 100000000);
  // Margins larger than the figure leave a one-pixel plot area.
  f.plot.SetMargins({150, 150, 10, 10});
  EXPECT_EQ(f.plot.PlotWidth(), 1);
  EXPECT_TRUE(std::isfinite(f.plot.ToWorldX(3)));
}

TEST(VPlotEqualAspect, WidensTheRangeThatIsTooNarrow) {
  Figure f;
  // a = (1/1)/(80/180) = 2.25 > 1: x half-range 0.5 × 2.25 about 0.5.
  f.plot.SetRange({0, 1, 0, 1});
  f.plot.EqualAspect();
  EXPECT_DOUBLE_EQ(f.plot.Range().xmin, -0.625);
  EXPECT_DOUBLE_EQ(f.plot.Range().xmax, 1.625);
  EXPECT_DOUBLE_EQ(f.plot.Range().ymin, 0.0);
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), -f.plot.ScaleY());
  // a = (1/9)/(80/180) = 0.25 < 1: y half-range 0.5 / 0.25 about 0.5.
  f.plot.SetRange({0, 9, 0, 1});
  f.plot.EqualAspect();
  EXPECT_DOUBLE_EQ(f.plot.Range().ymin, -1.5);
  EXPECT_DOUBLE_EQ(f.plot.Range().ymax, 2.5);
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), 20.0);
  EXPECT_DOUBLE_EQ(f.plot.ScaleY(), -20.0);
}

TEST(VPlotResolution, ScalesSizeMarginsAndSymbolsAndComesBack) {
  Figure f;
  f.plot.SetMargins({30, 20, 15, 25});
  f.plot.SetRange({0, 1, 0, 1});
  f.plot.SetResolution(8, 8);
  EXPECT_EQ(f.plot.Width(), 1600);
  EXPECT_EQ(f.plot.Height(), 800);
  EXPECT_EQ(f.plot.GetMargins(), (Margins{240, 160, 120, 200}));
  EXPECT_EQ(f.plot.FontFactor(), 8);
  EXPECT_DOUBLE_EQ(f.plot.ScaleX(), 1200.0);  // the range is applied again
  f.canvas.Clear();
  f.plot.SetSymbol(2, kSymbolPlus, colours::kRed);
  f.plot.Symbol(0, 0);  // pixel (240, 600), half-size 2 × 8 = 16
  const auto p = FromOps(f.canvas.Ops());
  EXPECT_EQ(p.segments, Sorted({MakeSegment({224, 600}, {256, 600}), MakeSegment({240, 584}, {240, 616})}));
  f.plot.SetResolution(1, 1);
  EXPECT_EQ(f.plot.Width(), 200);
  EXPECT_EQ(f.plot.GetMargins(), (Margins{30, 20, 15, 25}));
}

TEST(VPlotResolution, TextKeepsItsProportions) {
  Figure f;
  f.plot.SetResolution(8, 8);
  // The 12-point plot font goes to the canvas at 12 × 8 points.
  const auto font = std::find_if(f.canvas.Ops().rbegin(), f.canvas.Ops().rend(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::SetFont>(op);
  });
  ASSERT_NE(font, f.canvas.Ops().rend());
  EXPECT_EQ(std::get<draw_ops::SetFont>(*font).font.pointSize, 96);
  EXPECT_EQ(f.plot.GetFont().pointSize, 12);
}

struct SymbolCase {
  int style;
  std::vector<Segment> segments;
};

TEST(VPlotSymbols, ShapesOfEveryStyle) {
  // Symbol at pixel (100, 50), size 3 → half-size s = 3.
  const std::vector<SymbolCase> cases{
      {kSymbolPlus, {MakeSegment({100, 47}, {100, 53}), MakeSegment({97, 50}, {103, 50})}},
      {kSymbolDiamond,
       {MakeSegment({100, 47}, {103, 50}), MakeSegment({103, 50}, {100, 53}),
        MakeSegment({100, 53}, {97, 50}), MakeSegment({97, 50}, {100, 47})}},
      {kSymbolY,
       {MakeSegment({97, 47}, {100, 50}), MakeSegment({100, 50}, {100, 53}),
        MakeSegment({103, 47}, {100, 50})}},
      {kSymbolCross, {MakeSegment({97, 47}, {103, 53}), MakeSegment({103, 47}, {97, 53})}},
      {17, {MakeSegment({97, 47}, {103, 53}), MakeSegment({103, 47}, {97, 53})}},
  };
  for (const auto& c : cases) {
    Figure f;
    f.plot.SetRange({0, 180, 0, 80});
    f.canvas.Clear();
    f.plot.SetSymbol(3, c.style, colours::kBlue);
    f.plot.Symbol(90, 40);
    EXPECT_EQ(FromOps(f.canvas.Ops()).segments, Sorted(c.segments)) << "style " << c.style;
    // Drawn in the symbol colour, then the plot's own pen again.
    const auto& first = std::get<draw_ops::SetPen>(f.canvas.Ops().front());
    EXPECT_EQ(first.pen.colour, colours::kBlue);
    EXPECT_EQ(std::get<draw_ops::SetPen>(f.canvas.Ops().back()).pen, f.plot.GetPen());
  }
}

TEST(VPlotGlyphs, ArrowAtZeroAndRightAngle) {
  Figure f;
  f.plot.SetRange({0, 180, 0, 80});  // one pixel per unit, y up from pixel row 90
  f.plot.Arrow(20, 0, 50, 40);        // pixel of (50, 40): (60, 50)
  EXPECT_EQ(FromOps(f.canvas.Ops()).segments,
            Sorted({MakeSegment({58, 50}, {80, 50}), MakeSegment({60, 48}, {60, 52}),
                    MakeSegment({76, 47}, {80, 50}), MakeSegment({76, 53}, {80, 50})}));
  f.canvas.Clear();
  // Turned by 90°: the shaft points up (world +y, pixel −y); the head's glyph point
  // (0.8, −0.15) goes to (+3, 16) in world units.
  f.plot.Arrow(20, std::numbers::pi / 2, 50, 40);
  EXPECT_EQ(FromOps(f.canvas.Ops()).segments,
            Sorted({MakeSegment({57, 34}, {60, 30}), MakeSegment({58, 50}, {62, 50}),
                    MakeSegment({60, 30}, {63, 34}), MakeSegment({60, 30}, {60, 52})}));
}

TEST(VPlotGlyphs, CircleIs201PointsClosingOnItself) {
  Figure f;
  f.plot.SetRange({-90, 90, -40, 40});  // one pixel per unit, centre at pixel (100, 50)
  f.plot.Circle(0, 0, 30);
  ASSERT_EQ(f.canvas.Ops().size(), 4u);  // pen, brush, font of the new plot, then the circle
  const auto& circle = std::get<draw_ops::Polyline>(f.canvas.Ops().back());
  ASSERT_EQ(circle.points.size(), 201u);
  EXPECT_EQ(circle.points.front(), (Point{130, 50}));
  EXPECT_EQ(circle.points[50], (Point{100, 20}));   // a quarter turn: straight up
  EXPECT_EQ(circle.points[100], (Point{70, 50}));
  EXPECT_EQ(circle.points[150], (Point{100, 80}));
  EXPECT_EQ(circle.points.back(), circle.points.front());
}

TEST(VPlotPolygons, FillOutlineAndTooFewPoints) {
  Figure f;
  f.plot.SetRange({0, 180, 0, 80});
  const std::vector<WorldPoint> two{{0, 0}, {10, 10}};
  f.canvas.Clear();
  f.plot.Polygon(two, colours::kRed, colours::kBlack);
  EXPECT_TRUE(f.canvas.Ops().empty());

  const std::vector<WorldPoint> triangle{{0, 0}, {10, 0}, {0, 10}};
  f.plot.Polygon(triangle, std::nullopt, colours::kRed);
  const auto& ops = f.canvas.Ops();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(std::get<draw_ops::SetBrush>(ops[0]).brush.style, BrushStyle::kClear);
  EXPECT_EQ(std::get<draw_ops::SetPen>(ops[1]).pen.colour, colours::kRed);
  EXPECT_EQ(std::get<draw_ops::Polygon>(ops[2]).points,
            (std::vector<Point>{{10, 90}, {20, 90}, {10, 80}}));

  f.canvas.Clear();
  f.plot.Polygon(triangle, colours::kYellow, std::nullopt);
  EXPECT_EQ(std::get<draw_ops::SetBrush>(f.canvas.Ops()[0]).brush,
            (Brush{colours::kYellow, BrushStyle::kSolid}));
  EXPECT_EQ(std::get<draw_ops::SetPen>(f.canvas.Ops()[1]).pen.style, PenStyle::kClear);
}

TEST(VPlotZeroLines, OnlyWhereTheRangeChangesSign) {
  struct Case {
    WorldRange range;
    int selection;
    std::vector<Segment> expected;
  };
  // Plot area (10, 10) … (190, 90).
  const std::vector<Case> cases{
      {{-1, 1, -1, 1}, kZeroLineX, {MakeSegment({100, 10}, {100, 90})}},
      {{-1, 1, -1, 1}, kZeroLineY, {MakeSegment({10, 50}, {190, 50})}},
      {{-1, 1, -1, 1}, kZeroLineX | kZeroLineY,
       {MakeSegment({10, 50}, {190, 50}), MakeSegment({100, 10}, {100, 90})}},
      {{0, 1, -1, 1}, kZeroLineX | kZeroLineY, {MakeSegment({10, 50}, {190, 50})}},
      {{1, 2, 1, 2}, kZeroLineX | kZeroLineY, {}},
      {{-1, 1, -1, 1}, 0, {}},
  };
  for (const auto& c : cases) {
    Figure f;
    f.plot.SetRange(c.range);
    f.canvas.Clear();
    f.plot.ZeroLines(c.selection);
    EXPECT_EQ(FromOps(f.canvas.Ops()).segments, Sorted(c.expected)) << c.selection;
  }
}

// Text metrics of the recording canvas: a fixed-pitch font. The axis font of 10 points is
// 13 pixels high at 96 pixels per inch: characters 7.8 pixels wide, lines 15 pixels tall,
// tick length half of round(7.8) = 4.
constexpr int kTick = 4;
constexpr int kLine = 15;
int TextWidth(int characters) { return static_cast<int>(std::lround(7.8 * characters)); }

// Curves stay inside the plot area: a line leaving it is cut at the frame, one outside it is
// not drawn, a non-finite point breaks a polyline, and LineTo continues from the world point.
TEST(VPlotClipping, LinesEndAtTheFrame) {
  Figure f;
  f.plot.SetRange({0, 9, 0, 4});  // plot area (10, 10)–(190, 90), 20 pixels per unit
  f.plot.Line(1, 2, 1, 7);        // leaves through the top at y = 4
  f.plot.Line(-5, 5, -1, 6);      // wholly outside
  f.plot.MoveTo(8, 1);
  f.plot.LineTo(12, 1);  // leaves through the right edge at x = 9
  const std::vector<WorldPoint> curve{{0, 0}, {2, 8}, {4, NAN}, {5, 1}, {6, 2}};
  f.plot.Polyline(curve);
  const test::Primitives p = FromOps(f.canvas.Ops());
  // (1,2)→(1,4); (8,1)→(9,1); (0,0)→(1,4) up to the top edge; (5,1)→(6,2) after the break.
  EXPECT_EQ(p.segments, Sorted({MakeSegment({30, 50}, {30, 10}), MakeSegment({170, 70}, {190, 70}),
                                MakeSegment({10, 90}, {30, 10}), MakeSegment({110, 70}, {130, 50})}));
}

TEST(VPlotAxes, MarginIsTickPlusLabelsPlusGapPlusAxisLabel) {
  Figure f;
  f.plot.SetRange({0, 3000, 0, 6e-4});
  // Bottom axis: labels one line tall, a tick's length of gap, the axis label.
  EXPECT_EQ(f.plot.MeasureAxis(kAxisBottom, "s [m]"), kTick + kLine + kTick + kLine);
  // Left axis over 0 … 6e-4: labels "0.0" … "0.5" are three characters wide.
  EXPECT_EQ(f.plot.MeasureAxis(kAxisLeft, "beta"), kTick + TextWidth(3) + kTick + kLine);
  // A vertical axis over 0 … 3000 ("3000" is the widest label).
  f.plot.SetRange({0, 1, 0, 3000});
  EXPECT_EQ(f.plot.MeasureAxis(kAxisRight, ""), kTick + TextWidth(4) + kLine);
}

TEST(VPlotAxes, BottomAxisTicksAndLabels) {
  Figure f;
  f.plot.SetRange({0, 3, 0, 1});  // 60 pixels per unit
  f.canvas.Clear();
  f.plot.Axis(kAxisBottom, colours::kBlue, "x");
  const auto p = FromOps(f.canvas.Ops());
  // Axis line along the bottom of the plot area and 7 ticks every 30 pixels pointing down.
  std::vector<Segment> expected{MakeSegment({10, 90}, {190, 90})};
  for (int i = 0; i <= 6; ++i) expected.push_back(MakeSegment({10 + 30 * i, 90}, {10 + 30 * i, 94}));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(p.segments, expected);
  ASSERT_EQ(p.texts.size(), 8u);
  // "1.5" is centred on pixel 100 just below the tick; the axis label below the tick labels
  // and a tick's length of gap; "0.0" is moved right to start inside the picture.
  EXPECT_EQ(p.texts[3], (test::TextItem{{100 - TextWidth(3) / 2, 94}, "1.5", 0}));
  EXPECT_EQ(p.texts[7], (test::TextItem{{100 - TextWidth(1) / 2, 94 + kLine + kTick}, "x", 0}));
  EXPECT_EQ(p.texts[0].topLeft.x, 0);
}

TEST(VPlotAxes, ExponentMarkReplacesTheLastTick) {
  Figure f;
  f.plot.SetRange({0, 1, 0, 6e-4});
  f.canvas.Clear();
  f.plot.Axis(kAxisLeft, colours::kBlack, "y");
  const auto p = FromOps(f.canvas.Ops());
  std::vector<std::string> texts;
  for (const auto& t : p.texts) texts.push_back(t.text);
  // Ticks 13.3 pixels apart cannot carry labels 15 pixels tall: every second one is labelled.
  EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "0.2", "0.4", "xE-3", "y"}));
  // The mark sits where the dropped tick at 6e-4 (the top, pixel row 10) would be, right-aligned
  // against the tick like the labels, moved down to start at the top of the axis.
  EXPECT_EQ(p.texts[3].topLeft, (Point{10 - kTick - TextWidth(4), 10}));
  // The vertical axis label reads upwards: turned 90°, its box ends a tick's length before the
  // label column.
  EXPECT_EQ(p.texts[4].angleTenths, 900);
  EXPECT_EQ(p.texts[4].topLeft, (Point{10 - kTick - TextWidth(3) - kTick - kLine, 50 + TextWidth(1) / 2}));
  // The axis line and tick marks for 0.0 … 0.5 only.
  EXPECT_EQ(p.segments.size(), 1u + 6u);
}

TEST(VPlotSetupAxes, MarginsFromAxesAndPlainOppositeSides) {
  Figure f;
  AxesSetup setup;
  setup.xLabel = "s [m]";
  setup.yLabel = "beta [m]";
  setup.range = {0, 3000, 0, 3};
  f.plot.SetupAxes(setup);
  EXPECT_EQ(f.plot.GetMargins(), (Margins{kTick + TextWidth(3) + kTick + kLine, 10, 10, kTick + kLine + kTick + kLine}));
  EXPECT_EQ(f.plot.Range(), setup.range);

  setup.xAxis = kAxisTop;
  setup.yAxis = kAxisRight;
  f.plot.SetupAxes(setup);
  EXPECT_EQ(f.plot.GetMargins(), (Margins{10, kTick + TextWidth(3) + kTick + kLine, kTick + kLine + kTick + kLine, 10}));

  setup.xAxis = kAxisNone;
  setup.yAxis = kAxisNone;
  f.plot.SetResolution(2, 2);
  f.plot.SetupAxes(setup);
  EXPECT_EQ(f.plot.GetMargins(), (Margins{20, 20, 20, 20}));
}

TEST(VPlotSetupAxes, FixedMarginsAreKept) {
  Figure f;
  AxesSetup setup;
  setup.range = {0, 1, 0, 1};
  FixedMargins fixed;
  fixed.left = 40;
  fixed.right = 5;
  f.plot.SetupAxes(setup, fixed);
  EXPECT_EQ(f.plot.GetMargins().left, 40);
  EXPECT_EQ(f.plot.GetMargins().right, 5);
  EXPECT_EQ(f.plot.GetMargins().bottom, kTick + kLine + kLine);
}

TEST(VPlotSetupAxes, ClearsFramesAndDrawsInOrder) {
  Figure f;
  AxesSetup setup;
  setup.range = {-1, 1, -1, 1};
  setup.zeroLines = kZeroLineX | kZeroLineY;
  f.canvas.Clear();
  f.plot.SetupAxes(setup);
  const auto& ops = f.canvas.Ops();
  // The first drawing is the white clearing of the whole figure.
  const auto clear = std::find_if(ops.begin(), ops.end(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::Rectangle>(op);
  });
  ASSERT_NE(clear, ops.end());
  EXPECT_EQ(std::get<draw_ops::Rectangle>(*clear).rect, (Rect{0, 0, 200, 100}));
  // Then the frame: a closed polyline around the plot area in a black solid pen of width 1.
  const auto frame = std::find_if(clear, ops.end(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::Polyline>(op);
  });
  ASSERT_NE(frame, ops.end());
  const Rect a = f.plot.PlotArea();
  EXPECT_EQ(std::get<draw_ops::Polyline>(*frame).points,
            (std::vector<Point>{{a.left, a.top}, {a.right, a.top}, {a.right, a.bottom},
                                {a.left, a.bottom}, {a.left, a.top}}));
  const auto pen = std::find_if(std::make_reverse_iterator(frame), ops.rend(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::SetPen>(op);
  });
  ASSERT_NE(pen, ops.rend());
  EXPECT_EQ(std::get<draw_ops::SetPen>(*pen).pen, (Pen{colours::kBlack, PenStyle::kSolid, 1}));
  // The zero lines cross the plot area at its centre.
  const auto p = FromOps(ops);
  const int cx = f.plot.ToPixelX(0);
  const int cy = f.plot.ToPixelY(0);
  EXPECT_TRUE(std::binary_search(p.segments.begin(), p.segments.end(), MakeSegment({cx, a.top}, {cx, a.bottom})));
  EXPECT_TRUE(std::binary_search(p.segments.begin(), p.segments.end(), MakeSegment({a.left, cy}, {a.right, cy})));
}

TEST(VPlotSetupAxes, EqualAspectHoldsWithTheFinalMargins) {
  Figure f;
  AxesSetup setup;
  setup.equalAspect = true;
  setup.range = {-2, 2, -1, 1};
  setup.xLabel = "X[m]";
  setup.yLabel = "Y[m]";
  f.plot.SetupAxes(setup);
  // Same pixels per world unit both ways (to rounding of the doubles).
  EXPECT_NEAR(f.plot.ScaleX(), -f.plot.ScaleY(), 1e-12 * f.plot.ScaleX());
  // The requested range stays visible.
  EXPECT_LE(f.plot.Range().xmin, -2);
  EXPECT_GE(f.plot.Range().xmax, 2);
  EXPECT_LE(f.plot.Range().ymin, -1);
  EXPECT_GE(f.plot.Range().ymax, 1);
}

}  // namespace
}  // namespace zan
