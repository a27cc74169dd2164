#include "plot/pictures/optics_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plot/base/axis.h"
#include "plot/base/canvas_plotter.h"
#include "plot/base/clip.h"
#include "plot/base/curve_decimation.h"
#include "plot/base/colour.h"
#include "plot/pictures/optics_plot_strip.h"

namespace zan {
namespace {

// The beta axis reaches this multiple of the largest beta: room above the curves.
constexpr double kBetaHeadroom = 1.5;
// The right axis runs from −2 × its maximum to its maximum, so that the usually positive
// dispersion stays in the upper third, clear of the beta functions' minima.
constexpr double kRightAxisBelow = 2.0;
// Screen pixels between the ticks asked of the axes (the nice step may put them closer).
constexpr int kPixelsPerVerticalTick = 100;
constexpr int kPixelsPerHorizontalTick = 150;
// Screen pixels between the axis labels and the edge of the picture.
constexpr int kOuterPadding = 6;

int TickCount(int screenPixels, int pixelsPerTick, int most) {
  return std::clamp(screenPixels / pixelsPerTick + 1, 3, most);
}

double PositiveOr(double value, double fallback) {
  return std::isfinite(value) && value > 0.0 ? value : fallback;
}

// How the curves of the right axis land in the world of the beta axis.
struct CurveScales {
  double betaTop = 1.0;  // top of the beta axis
  double rightLo = -2.0, rightHi = 1.0;
  double dispersionToRight = 1.0;  // right-axis value per metre of dispersion
  double orbitToRight = 1.0;       // right-axis value per metre of orbit

  double RightToWorld(double v) const { return (v - rightLo) / (rightHi - rightLo) * betaTop; }
};

CurveScales CurveScalesOf(const OpticsPlotView& view) {
  const double betaMax = PositiveOr(view.scales.betaMax, kMinBetaScale);
  const double dispersionMax = PositiveOr(view.scales.dispersionMax, kMinDispersionScale);
  const double orbitMaxMm = PositiveOr(view.scales.orbitMaxMm, 1000.0 * kMinOrbitScale);
  CurveScales s;
  s.betaTop = kBetaHeadroom * betaMax;
  if (view.secondCurve == SecondCurve::kOrbit) {
    s.rightLo = -kRightAxisBelow * orbitMaxMm;
    s.rightHi = orbitMaxMm;
    s.orbitToRight = 1000.0;
    s.dispersionToRight = orbitMaxMm / dispersionMax;
  } else {
    s.rightLo = -kRightAxisBelow * dispersionMax;
    s.rightHi = dispersionMax;
    s.dispersionToRight = 1.0;
    s.orbitToRight = 1000.0 * dispersionMax / orbitMaxMm;
  }
  return s;
}

// Draws the curves of one optical function over the sampled points.
class CurveDrawer {
 public:
  CurveDrawer(Canvas& canvas, const WorldMapping& map, const WorldRange& box, int factor)
      : canvas_(canvas), map_(map), box_(box), factor_(factor) {}

  // A whole ring has many points per pixel column: they are thinned to the few that draw the
  // same line (DecimateToPixelColumns), so a redraw costs the width of the plot, not the ring.
  template <typename Value>
  void Draw(std::span<const SamplePoint> points, const Value& value, Rgb colour) {
    world_.clear();
    world_.reserve(points.size());
    for (const SamplePoint& p : points) world_.push_back({p.s, value(p)});
    canvas_.SetPen(Pen{colour, PenStyle::kSolid, factor_});
    // A curve wholly inside the frame (the usual case with automatic scales) is one piece as
    // it is: no clipping of each of its segments.
    if (world_.size() >= 2 && std::all_of(world_.begin(), world_.end(), [&](const WorldPoint& w) { return Inside(w); })) {
      DrawPiece(world_);
      return;
    }
    for (const std::vector<WorldPoint>& run : ClipPolyline(world_, box_)) DrawPiece(run);
  }

 private:
  bool Inside(const WorldPoint& w) const {
    return w.x >= box_.xmin && w.x <= box_.xmax && w.y >= box_.ymin && w.y <= box_.ymax;
  }

  void DrawPiece(std::span<const WorldPoint> piece) {
    pixels_.clear();
    pixels_.reserve(piece.size());
    for (const WorldPoint& w : piece) pixels_.push_back(Point{map_.ToPixelX(w.x), map_.ToPixelY(w.y)});
    DecimateToPixelColumns(pixels_, drawn_);
    if (drawn_.size() >= 2) canvas_.DrawPolyline(drawn_);
  }

  std::vector<WorldPoint> world_;
  std::vector<Point> pixels_;
  std::vector<Point> drawn_;
  Canvas& canvas_;
  const WorldMapping& map_;
  WorldRange box_;
  int factor_;
};

void DrawColumnCurves(CurveDrawer& drawer, const ColumnCurves& column, const CurveScales& s) {
  const CurveColours colours = OpticsColourSet(column.column);
  drawer.Draw(
      column.points, [&](const SamplePoint& p) { return s.RightToWorld(s.dispersionToRight * p.etax); },
      colours.dispersionX);
  drawer.Draw(
      column.points, [&](const SamplePoint& p) { return s.RightToWorld(s.dispersionToRight * p.etay); },
      colours.dispersionY);
  drawer.Draw(
      column.points, [&](const SamplePoint& p) { return s.RightToWorld(s.orbitToRight * p.orbitX); },
      LighterShade(colours.betaX));
  drawer.Draw(
      column.points, [](const SamplePoint& p) { return p.betax; }, colours.betaX);
  drawer.Draw(
      column.points, [](const SamplePoint& p) { return p.betay; }, colours.betaY);
}

void DrawReferenceCurves(CurveDrawer& drawer, std::span<const SamplePoint> reference, const CurveScales& s) {
  const CurveColours colours = OpticsColourSet(0);
  drawer.Draw(
      reference, [&](const SamplePoint& p) { return s.RightToWorld(s.dispersionToRight * p.etax); },
      DarkerShade(colours.dispersionX));
  drawer.Draw(
      reference, [](const SamplePoint& p) { return p.betax; }, DarkerShade(colours.betaX));
  drawer.Draw(
      reference, [](const SamplePoint& p) { return p.betay; }, DarkerShade(colours.betaY));
}

// The s of a lattice position from column 0 of the table (the end of its element), if known.
std::optional<double> PositionS(const OpticsTable& table, int position) {
  const std::vector<OpticsRow>& rows = table.columns[0];
  if (position < 0 || position >= static_cast<int>(rows.size())) return std::nullopt;
  const double s = rows[static_cast<size_t>(position)][kRowS];
  return std::isfinite(s) ? std::optional<double>(s) : std::nullopt;
}


// Margins that leave room for the axes and their labels, and the tick counts asked of them.
struct Layout {
  Margins margins;
  int verticalTicks = 3;
  int horizontalTicks = 3;
  int lineHeight = 0;  // of the axis font
  const char* rightLabel = kDispersionAxisLabel;
};

Layout MeasureLayout(Canvas& canvas, const OpticsPlotFrame& frame, const OpticsPlotView& view,
                     const CurveScales& scales) {
  const int f = std::max(1, frame.factor);
  const AxisStyle axisStyle{colours::kBlack, 10 * f};
  Layout layout;
  layout.verticalTicks = TickCount(frame.height, kPixelsPerVerticalTick, 9);
  layout.horizontalTicks = TickCount(frame.width, kPixelsPerHorizontalTick, 11);
  layout.rightLabel = view.secondCurve == SecondCurve::kOrbit ? kOrbitAxisLabel : kDispersionAxisLabel;
  auto measure = [&](int position, double lo, double hi, int ticks, const char* label) {
    return MeasureAxisMargin(canvas, position, ComputeAxisTicks(lo, hi, CanvasPlotterAxisRules(ticks)), label,
                             axisStyle) +
           kOuterPadding * f;
  };
  Margins& m = layout.margins;
  m.left = measure(kAxisLeft, 0.0, scales.betaTop, layout.verticalTicks, kBetaAxisLabel);
  layout.lineHeight = canvas.MeasureText("0").height;  // in the axis font the measure set
  m.right = measure(kAxisRight, scales.rightLo, scales.rightHi, layout.verticalTicks, layout.rightLabel);
  m.bottom = frame.positionAxis
                 ? measure(kAxisBottom, view.sMin, view.sMax, layout.horizontalTicks, kPositionAxisLabel)
                 : kOuterPadding * f;
  // Room for half a tick label above the top tick, and for the legend.
  m.top = (frame.legend ? 2 : 1) * layout.lineHeight + kOuterPadding * f;
  return layout;
}

void DrawLegend(Canvas& canvas, const OpticsPlotGeometry& g, int factor, int lineHeight) {
  const CurveColours c = OpticsColourSet(0);
  const std::array<std::pair<const char*, Rgb>, 5> entries{{{"beta x", c.betaX},
                                                            {"beta y", c.betaY},
                                                            {"Dx", c.dispersionX},
                                                            {"Dy", c.dispersionY},
                                                            {"orbit x", LighterShade(c.betaX)}}};
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kClear});
  int x = g.curveArea.left;
  const int y = std::max(0, g.curveArea.top - lineHeight - 2 * factor);
  for (const auto& [text, colour] : entries) {
    canvas.SetFont(Font{"Courier New", 10 * factor, colour, 0, true});
    if (x + canvas.MeasureText(text).width > g.curveArea.right) break;  // no room left in a small picture
    canvas.DrawText({x, y}, text);
    x += canvas.MeasureText(std::string(text) + "   ").width;
  }
}

}  // namespace

void DrawMagnetStrip(Canvas& canvas, const OpticsPlotGeometry& g, const std::vector<StripItem>& items) {
  const int unit = g.stripUnit;
  auto box = [&](int x0, int x1, int height) {
    const int top = g.stripMiddle - height * unit / 2;
    const std::array<Point, 4> corners{Point{x0, top}, Point{x1, top}, Point{x1, top + height * unit},
                                       Point{x0, top + height * unit}};
    canvas.DrawPolygon(corners);
  };
  for (const bool thin : {false, true}) {
    for (const StripItem& item : items) {
      if ((item.shape != StripShape::kBox) != thin) continue;
      canvas.SetPen(Pen{item.colour, PenStyle::kSolid, unit});
      canvas.SetBrush(Brush{item.colour, BrushStyle::kSolid});
      const int x0 = g.curves.ToPixelX(item.sFrom);
      const int x1 = g.curves.ToPixelX(item.sTo);
      const int halfWidth = kStripCorrectorWidth * unit / 2;
      switch (item.shape) {
        case StripShape::kBox:
          box(x0, x1, kStripBoxHeight);
          break;
        case StripShape::kHCorrector:
          box(x0 - halfWidth, x0 + halfWidth, kStripHCorrectorHeight);
          break;
        case StripShape::kVCorrector:
          box(x0 - halfWidth, x0 + halfWidth, kStripVCorrectorHeight);
          break;
        case StripShape::kLine: {
          const int half = kStripLineHeight * unit / 2;
          canvas.DrawLine({x0, g.stripMiddle - half}, {x0, g.stripMiddle + half});
          break;
        }
      }
    }
  }
}

int OpticsPlotGeometry::RightAxisPixelY(double value) const {
  return curves.ToPixelY((value - rightLo) / (rightHi - rightLo) * betaTop);
}

OpticsPlotGeometry DrawOpticsPlot(Canvas& canvas, const OpticsPlotFrame& frame, const OpticsPlotView& view,
                                  const OpticsPlotContent& content) {
  const int f = std::max(1, frame.factor);
  const int width = frame.width * f;
  const int height = frame.height * f;
  const CurveScales scales = CurveScalesOf(view);
  const Layout layout = MeasureLayout(canvas, frame, view, scales);
  const Margins& margins = layout.margins;
  const int band = kStripBandHeight * f;

  CanvasPlotter plotter;
  plotter.SetFontFactor(f);
  plotter.Attach(canvas, width, height);
  plotter.Fill(colours::kWhite);
  plotter.SetMargins({margins.left, margins.right, margins.top, margins.bottom + band});
  plotter.SetRange({view.sMin, view.sMax, 0.0, scales.betaTop});

  OpticsPlotGeometry g;
  g.curveArea = {margins.left, margins.top, width - margins.right, height - margins.bottom - band};
  g.strip = {margins.left, g.curveArea.bottom, width - margins.right, height - margins.bottom};
  g.curves.xmin = view.sMin;
  g.curves.ymin = 0.0;
  g.curves.sx = plotter.ScaleX();
  g.curves.sy = plotter.ScaleY();
  g.curves.offsetX = g.curveArea.left;
  g.curves.offsetY = g.curveArea.bottom;
  g.rightLo = scales.rightLo;
  g.rightHi = scales.rightHi;
  g.betaTop = scales.betaTop;
  g.stripMiddle = (g.strip.top + g.strip.bottom) / 2;
  g.stripUnit = f;

  // Curves: the reference first, then the columns in the order given (column 0 last).
  CurveDrawer drawer(canvas, g.curves, {view.sMin, view.sMax, 0.0, scales.betaTop}, f);
  DrawReferenceCurves(drawer, content.reference, scales);
  for (const ColumnCurves& column : content.curves) DrawColumnCurves(drawer, column, scales);

  // The start of the run and the selected location.
  auto vertical = [&](std::optional<double> s, const Pen& pen) {
    if (!s || *s < view.sMin || *s > view.sMax) return;
    canvas.SetPen(pen);
    canvas.DrawLine({g.curves.ToPixelX(*s), g.curveArea.bottom}, {g.curves.ToPixelX(*s), g.curveArea.top});
  };
  vertical(PositionS(content.table, view.startPosition), Pen{colours::kYellow, PenStyle::kSolid, f});
  vertical(PositionS(content.table, view.selectedPosition), Pen{colours::kBlack, PenStyle::kDash, f});

  const std::vector<StripItem> items = MagnetStripItems(content.model, view.sMin, view.sMax);
  if (content.drawStrip) {
    content.drawStrip(g, items);
  } else {
    DrawMagnetStrip(canvas, g, items);
  }

  // Frame around curves and strip, the line between them, and the axes.
  canvas.SetPen(Pen{colours::kBlack, PenStyle::kSolid, f});
  const Rect& a = g.curveArea;
  const std::array<Point, 5> frameCorners{Point{a.left, a.top}, Point{a.right, a.top},
                                          Point{a.right, g.strip.bottom}, Point{a.left, g.strip.bottom},
                                          Point{a.left, a.top}};
  canvas.DrawPolyline(frameCorners);
  canvas.DrawLine({a.left, a.bottom}, {a.right, a.bottom});
  plotter.Axis(kAxisLeft, colours::kBlack, kBetaAxisLabel, layout.verticalTicks, 0.0, scales.betaTop, 0.0,
               scales.betaTop);
  plotter.Axis(kAxisRight, colours::kBlack, layout.rightLabel, layout.verticalTicks, 0.0, scales.betaTop,
               scales.rightLo, scales.rightHi);
  if (frame.positionAxis) {
    plotter.SetMargins(margins);
    plotter.Axis(kAxisBottom, colours::kBlack, kPositionAxisLabel, layout.horizontalTicks, view.sMin,
                 view.sMax, view.sMin, view.sMax);
  }
  if (frame.legend) DrawLegend(canvas, g, f, layout.lineHeight);
  return g;
}

}  // namespace zan
