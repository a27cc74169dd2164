/*
 * Draws beam envelopes in two stacked panels that share one canvas and the same horizontal range.
 * Each panel has its own plotter, whose margins confine it to its part of the canvas, and a
 * rectangle giving the same area in pixels. Curves are clipped in world coordinates and then
 * converted to pixels; location marker, frames and axes follow on top. The mappings handed back to
 * the caller are the ones used to place the marker.
 */
#include "plot/pictures/envelope_plot.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "plot/base/axis.h"
#include "plot/base/canvas_plotter.h"
#include "plot/base/clip.h"
#include "plot/base/colour.h"

namespace zan {
namespace {

constexpr int kTicks = 5;

struct Panel {
  CanvasPlotter plotter;
  Rect area;
};

// The value function picks the quantity to plot, so one routine serves all curves. Clipping may
// split a curve into several runs, which are drawn separately so that no line joins them along the
// panel's edge.
void DrawCurve(Canvas& canvas, const CanvasPlotter& plotter, const WorldRange& box,
               std::span<const EnvelopePoint> beam, const std::function<double(const EnvelopePoint&)>& value,
               const Pen& pen) {
  std::vector<WorldPoint> world;
  world.reserve(beam.size());
  for (const EnvelopePoint& e : beam) world.push_back({e.s, value(e)});
  canvas.SetPen(pen);
  for (const std::vector<WorldPoint>& run : ClipPolyline(world, box)) {
    std::vector<Point> pixels;
    pixels.reserve(run.size());
    for (const WorldPoint& w : run) {
      const Point q{plotter.ToPixelX(w.x), plotter.ToPixelY(w.y)};
      // Neighbouring points that fall on the same pixel are merged, which keeps dense lattices
      // from producing long lines of repeated points.
      if (pixels.empty() || q != pixels.back()) pixels.push_back(q);
    }
    // A run that shrinks to a single pixel is not drawn.
    if (pixels.size() >= 2) canvas.DrawPolyline(pixels);
  }
}

// The given minimum values land on the bottom left corner of the area, so ymin must be the value
// at the panel's lower edge: -xMax for the upper panel, 0 for the lower.
WorldMapping MappingOf(const CanvasPlotter& plotter, const Rect& area, double xmin, double ymin) {
  WorldMapping m;
  m.xmin = xmin;
  m.ymin = ymin;
  m.sx = plotter.ScaleX();
  m.sy = plotter.ScaleY();
  m.offsetX = area.left;
  m.offsetY = area.bottom;
  return m;
}

}  // namespace

EnvelopePlotGeometry DrawEnvelopePlot(Canvas& canvas, int width, int height, int factor,
                                      const EnvelopePlotView& view, std::span<const EnvelopePoint> beam) {
  // The factor multiplies margins, gap, fonts and pen widths alike, so an enlarged picture keeps
  // its proportions. Values below 1 count as 1.
  const int f = std::max(1, factor);
  const int w = width * f;
  const int h = height * f;
  const int left = 80 * f;
  const int right = 20 * f;
  const int top = 12 * f;
  const int bottom = 45 * f;
  const int gap = 20 * f;
  // For a height of 600 at factor 1 this is (600 - 12 - 45 - 20) / 2 = 261. The upper panel spans
  // 12 to 273 and the lower 293 to 555, so the odd pixel goes to the lower one. The minimum of 1
  // keeps the upper panel from vanishing on a small canvas.
  const int panelHeight = std::max(1, (h - top - bottom - gap) / 2);
  const double xMax = view.scales.sigmaXMax;
  const double yMax = view.scales.sigmaYMax;

  CanvasPlotter upper;
  upper.SetFontFactor(f);
  upper.Attach(canvas, w, h);
  // The background is filled once, before any curve is drawn.
  upper.Fill(colours::kWhite);
  upper.SetMargins({left, right, top, h - top - panelHeight});
  upper.SetRange({view.sMin, view.sMax, -xMax, xMax});
  // Must agree with the margins above: the bottom margin of h - top - panelHeight ends the panel
  // at top + panelHeight.
  const Rect upperArea{left, top, w - right, top + panelHeight};

  CanvasPlotter lower;
  lower.SetFontFactor(f);
  lower.Attach(canvas, w, h);
  lower.SetMargins({left, right, top + panelHeight + gap, bottom});
  lower.SetRange({view.sMin, view.sMax, 0.0, yMax});
  const Rect lowerArea{left, top + panelHeight + gap, w - right, h - bottom};

  const WorldRange upperBox{view.sMin, view.sMax, -xMax, xMax};
  const Pen solid{colours::kBlack, PenStyle::kSolid, f};
  auto pen = [&](Rgb c, PenStyle style = PenStyle::kSolid) { return Pen{c, style, f}; };
  // Both sides of the beam are drawn around the orbit: an orbit of 2 with a size of 0.5 gives
  // curves at 2.5 and 1.5. The dashed orbit follows after the loop and so lies on top.
  for (const double sign : {1.0, -1.0}) {
    DrawCurve(canvas, upper, upperBox, beam, [sign](const EnvelopePoint& e) { return e.orbitX + sign * e.sigmaDx; },
              pen(colours::kDarkGreen));
    DrawCurve(canvas, upper, upperBox, beam, [sign](const EnvelopePoint& e) { return e.orbitX + sign * e.sigmaX; },
              pen(colours::kBlue));
  }
  DrawCurve(canvas, upper, upperBox, beam, [](const EnvelopePoint& e) { return e.orbitX; },
            pen(colours::kBlack, PenStyle::kDash));
  const WorldRange lowerBox{view.sMin, view.sMax, 0.0, yMax};
  DrawCurve(canvas, lower, lowerBox, beam, [](const EnvelopePoint& e) { return e.sigmaDy; }, pen(colours::kMagenta));
  DrawCurve(canvas, lower, lowerBox, beam, [](const EnvelopePoint& e) { return e.sigmaY; }, pen(colours::kRed));

  EnvelopePlotGeometry g;
  g.upper = MappingOf(upper, upperArea, view.sMin, -xMax);
  g.lower = MappingOf(lower, lowerArea, view.sMin, 0.0);
  g.upperArea = upperArea;
  g.lowerArea = lowerArea;

  // The default location of -1 lies outside a view starting at 0, so no marker appears until a
  // location is chosen.
  if (view.selectedS >= view.sMin && view.selectedS <= view.sMax) {
    canvas.SetPen(pen(colours::kBlack, PenStyle::kDash));
    for (const auto& [mapping, area] : {std::pair{g.upper, upperArea}, std::pair{g.lower, lowerArea}}) {
      const int x = mapping.ToPixelX(view.selectedS);
      canvas.DrawLine({x, area.top}, {x, area.bottom});
    }
  }
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kClear});
  canvas.SetPen(solid);
  for (const Rect& a : {upperArea, lowerArea}) {
    // The first corner is repeated at the end, because a polyline does not close itself. Drawing
    // the frames after the curves keeps their edges visible where a clipped curve touches them.
    const std::array<Point, 5> corners{Point{a.left, a.top}, Point{a.right, a.top}, Point{a.right, a.bottom},
                                       Point{a.left, a.bottom}, Point{a.left, a.top}};
    canvas.DrawPolyline(corners);
  }
  upper.Axis(kAxisLeft, colours::kBlack, kSigmaXAxisLabel, kTicks, -xMax, xMax, -xMax, xMax);
  lower.Axis(kAxisLeft, colours::kBlack, kSigmaYAxisLabel, kTicks, 0.0, yMax, 0.0, yMax);
  lower.Axis(kAxisBottom, colours::kBlack, "s [m]", 7, view.sMin, view.sMax, view.sMin, view.sMax);
  return g;
}

}  // namespace zan
