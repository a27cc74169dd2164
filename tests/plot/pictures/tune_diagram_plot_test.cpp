// The tune diagram's drawing: every shown resonance line once in the pen of its order (width 5
// for order 1, 3 for order 2, dashed when skew), hidden lines left out, the marker colours.
#include "plot/pictures/tune_diagram_plot.h"

#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "plot/base/colour.h"
#include "plot/base/recording_canvas.h"

namespace zan {
namespace {

// Lines drawn with each pen.
std::map<std::tuple<int, int, int, int, int>, int> LinesByPen(const RecordingCanvas& canvas) {
  // The key is red, green, blue, style and width, so two pens that differ in any of these are
  // counted apart.
  std::map<std::tuple<int, int, int, int, int>, int> count;
  // A pen stays in force for every later line until the next SetPen, so it is carried across
  // operations. Only single Line operations are counted; polylines add nothing.
  Pen pen;
  for (const DrawOp& op : canvas.Ops()) {
    if (const auto* set = std::get_if<draw_ops::SetPen>(&op)) pen = set->pen;
    if (std::holds_alternative<draw_ops::Line>(op)) {
      ++count[{pen.colour.r, pen.colour.g, pen.colour.b, static_cast<int>(pen.style), pen.width}];
    }
  }
  return count;
}

// A pen that drew no line has no entry in the map and reads as 0, so the dashed pens can be
// checked even when skew lines are switched off.
int Drawn(const std::map<std::tuple<int, int, int, int, int>, int>& count, Rgb c, PenStyle style, int width) {
  const auto found = count.find({c.r, c.g, c.b, static_cast<int>(style), width});
  return found == count.end() ? 0 : found->second;
}

// Shown lines of an order, dashed (skew) or not.
int Expected(const TuneDiagram& d, int order, bool skew) {
  // Each test yields a bool that adds 0 or 1. Asking Shown here keeps hidden lines out of the
  // expected count, as they must be out of the drawing.
  int n = 0;
  for (const ResonanceLine& r : d.Lines()) n += d.Shown(r) && r.order == order && r.skew == skew;
  return n;
}

TEST(TuneDiagramPlot, EachShownLineInThePenOfItsOrder) {
  for (const bool skew : {false, true}) {
    TuneDiagram d(TuneDiagramSettings{300, 1.2, 5, skew, true});
    d.SetPeriods(4);
    d.SetWorkingPoint(10.2237, 7.2419);
    RecordingCanvas canvas;
    DrawTuneDiagram(canvas, TuneDiagramFrame{400, 400, 1, false}, d);
    const auto count = LinesByPen(canvas);
    // Orders 1 and 2 are both black, so only the width, 5 against 3, tells their solid lines
    // apart.
    EXPECT_EQ(Drawn(count, colours::kBlack, PenStyle::kSolid, 5), Expected(d, 1, false));
    // Without this check an empty diagram would pass, as 0 drawn equals 0 expected.
    EXPECT_GT(Expected(d, 1, false), 0);
    EXPECT_EQ(Drawn(count, colours::kBlack, PenStyle::kSolid, 3), Expected(d, 2, false));
    EXPECT_EQ(Drawn(count, colours::kBlack, PenStyle::kDash, 3), Expected(d, 2, true));
    for (int order = 3; order <= 5; ++order) {
      const Rgb colour = ResonanceOrderColour(order);
      EXPECT_EQ(Drawn(count, colour, PenStyle::kSolid, 1), Expected(d, order, false)) << order;
      EXPECT_EQ(Drawn(count, colour, PenStyle::kDash, 1), Expected(d, order, true)) << order;
      // With skew off no order from 3 to 5 may show a skew line; with skew on each must show at
      // least one, so the dashed counts above are not just 0 against 0.
      EXPECT_EQ(Expected(d, order, true) > 0, skew) << order;
    }
  }
}

TEST(TuneDiagramPlot, PicturesAtAFactorWidenThePens) {
  TuneDiagram d(TuneDiagramSettings{300, 2.0, 1, false, false});
  d.SetWorkingPoint(10.5, 7.5);
  RecordingCanvas canvas;
  DrawTuneDiagram(canvas, TuneDiagramFrame{400, 400, 4, true}, d);
  // The order 1 pen is 5 wide and the frame's factor is 4, so the lines are found under width 20;
  // a pen left unscaled would give a count of 0.
  EXPECT_EQ(Drawn(LinesByPen(canvas), colours::kBlack, PenStyle::kSolid, 20), 4);
}

TEST(TuneDiagramPlot, OrderColoursAndMarkerColours) {
  EXPECT_EQ(ResonanceOrderColour(2), colours::kBlack);
  EXPECT_EQ(ResonanceOrderColour(3), ColourScale(0.0));
  EXPECT_EQ(ResonanceOrderColour(9), ColourScale(0.5));
  EXPECT_EQ(ResonancePenWidth(1), 5);
  EXPECT_EQ(ResonancePenWidth(2), 3);
  EXPECT_EQ(ResonancePenWidth(7), 1);
  EXPECT_EQ(TunePointColour(0.0), colours::kBrightGreen);
  EXPECT_EQ(TunePointColour(1.0), colours::kMagenta);
  EXPECT_EQ(TunePointColour(-1.0), colours::kCyan);
  EXPECT_EQ(TunePointColour(0.5), MixColours(colours::kMagenta, colours::kYellow, 0.5));
  EXPECT_EQ(ScanSeriesColour(0), colours::kBlue);
  EXPECT_EQ(ScanSeriesColour(2), colours::kRed);
}

// The view is square and the geometry maps the window's corners onto its corners.
TEST(TuneDiagramPlot, GeometryIsTheSquareOfTheView) {
  TuneDiagram d;
  d.SetWorkingPoint(0.3, 0.2);
  RecordingCanvas canvas;
  // The frame is 500 by 420, so equal sides of the area cannot simply come from the frame.
  const TuneDiagramGeometry g = DrawTuneDiagram(canvas, TuneDiagramFrame{500, 420, 1, false}, d);
  EXPECT_EQ(g.area.right - g.area.left, g.area.bottom - g.area.top);
  const TuneWindow w = d.Window();
  EXPECT_NEAR(g.map.ToPixelX(w.xMin), g.area.left, 1);
  EXPECT_NEAR(g.map.ToPixelX(w.xMax), g.area.right, 1);
  // Pixel rows grow downwards, so the smallest y belongs to the bottom edge. The tolerance of 1
  // leaves room for rounding to whole pixels.
  EXPECT_NEAR(g.map.ToPixelY(w.yMin), g.area.bottom, 1);
  EXPECT_NEAR(g.map.ToPixelY(w.yMax), g.area.top, 1);
}

}  // namespace
}  // namespace zan
