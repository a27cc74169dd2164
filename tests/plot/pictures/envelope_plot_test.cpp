// The envelope plot on a recording canvas: the curves in their panels and colours, at the
// heights of the envelope values, and the selected location.
#include "plot/pictures/envelope_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "plot/base/recording_canvas.h"

namespace zan {
namespace {

TEST(EnvelopePlot, CurvesInTheirPanelsAndColours) {
  std::vector<EnvelopePoint> beam;
  for (int i = 0; i <= 100; ++i) {
    EnvelopePoint e;
    e.s = 0.1 * i;
    e.sigmaX = 0.2 + 0.01 * i;  // up to 1.2 mm
    e.sigmaDx = 0.1;
    e.sigmaY = 0.05 + 0.002 * i;  // up to 0.25 mm
    e.sigmaDy = 0.0;
    e.orbitX = 0.0;
    beam.push_back(e);
  }
  EnvelopePlotView view;
  view.sMin = 0.0;
  view.sMax = 10.0;
  view.scales = AutoEnvelopeScales(beam);
  view.selectedS = 5.0;
  RecordingCanvas rec;
  const EnvelopePlotGeometry g = DrawEnvelopePlot(rec, 800, 500, 1, view, beam);
  EXPECT_LT(g.upperArea.bottom, g.lowerArea.top);

  Pen pen;
  std::vector<std::pair<Pen, std::vector<Point>>> lines;
  int dashedVerticals = 0;
  for (const DrawOp& op : rec.Ops()) {
    if (const auto* p = std::get_if<draw_ops::SetPen>(&op)) pen = p->pen;
    if (const auto* l = std::get_if<draw_ops::Polyline>(&op)) lines.push_back({pen, l->points});
    if (const auto* l = std::get_if<draw_ops::Line>(&op)) {
      if (pen.style == PenStyle::kDash && l->from.x == l->to.x && l->from.x == g.upper.ToPixelX(5.0)) ++dashedVerticals;
    }
  }
  auto topOf = [&](Rgb colour) {
    int top = std::numeric_limits<int>::max();
    for (const auto& [p, points] : lines) {
      if (p.colour != colour) continue;
      for (const Point& q : points) top = std::min(top, q.y);
    }
    return top;
  };
  // The widest horizontal envelope touches the top of the upper panel, the vertical one the
  // top of the lower panel; the dispersive parts lie inside.
  EXPECT_EQ(topOf(colours::kBlue), g.upper.ToPixelY(1.2));
  EXPECT_EQ(topOf(colours::kBlue), g.upperArea.top);
  EXPECT_EQ(topOf(colours::kRed), g.lower.ToPixelY(0.25));
  EXPECT_EQ(topOf(colours::kDarkGreen), g.upper.ToPixelY(0.1));
  EXPECT_GE(topOf(colours::kMagenta), g.lowerArea.top);
  EXPECT_EQ(dashedVerticals, 2);
}

}  // namespace
}  // namespace zan
