#include "plot/pictures/tune_diagram_plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/base/clip.h"
#include "plot/base/colour.h"
#include "plot/base/vplot.h"

namespace zan {
namespace {

// Screen pixels around the square of the view: the Qy axis on the left, the Qx axis below,
// the order legend on the right.
constexpr int kLeftMargin = 64;
constexpr int kBottomMargin = 44;
constexpr int kTopMargin = 10;
constexpr int kRightMargin = 10;
constexpr int kLegendWidth = 34;
constexpr int kLegendRowHeight = 19;

bool Inside(const TuneWindow& w, TunePoint p) {
  return p.qx >= w.xMin && p.qx <= w.xMax && p.qy >= w.yMin && p.qy <= w.yMax;
}

WorldRange RangeOf(const TuneWindow& w) { return {w.xMin, w.xMax, w.yMin, w.yMax}; }

// A polyline in the current pen, cut at the edges of the view.
void ClippedPolyline(VPlot& plot, const std::vector<TunePoint>& points, const TuneWindow& window) {
  std::vector<WorldPoint> world;
  world.reserve(points.size());
  for (const TunePoint& p : points) world.push_back({p.qx, p.qy});
  for (const std::vector<WorldPoint>& run : ClipPolyline(world, RangeOf(window))) plot.Polyline(run);
}

// Marker of a tune point: symbol 4 in its colour and symbol 3 in black over it; with `line`
// first a line in that colour from the working point. Points outside the view are left out.
void MarkTune(VPlot& plot, const TuneWindow& window, TunePoint working, const MarkedTune& t) {
  const Rgb colour = TunePointColour(t.c);
  if (t.line) {
    plot.SetPenColour(colour);
    ClippedPolyline(plot, {working, t.q}, window);
  }
  if (!Inside(window, t.q)) return;
  // Symbols of size 1 are three pixels across: drawn with a pen of two, so that the working
  // point stands out among the resonance lines.
  const int width = plot.GetPen().width;
  plot.SetPenWidth(2 * width);
  plot.SetSymbol(1, kSymbolCross, colour);
  plot.Symbol(t.q.qx, t.q.qy);
  plot.SetSymbol(1, kSymbolY, colours::kBlack);
  plot.Symbol(t.q.qx, t.q.qy);
  plot.SetPenWidth(width);
}

// Pens grow with the picture's factor, so that a picture drawn larger looks as on screen.
void DrawLines(VPlot& plot, const TuneDiagram& diagram, int factor) {
  for (const ResonanceLine& line : diagram.Lines()) {
    if (!diagram.Shown(line)) continue;
    plot.SetPenColour(ResonanceOrderColour(line.order));
    plot.SetPenStyle(line.skew ? PenStyle::kDash : PenStyle::kSolid);
    plot.SetPenWidth(ResonancePenWidth(line.order) * factor);
    plot.Line(line.from.qx, line.from.qy, line.to.qx, line.to.qy);
  }
  plot.SetPenStyle(PenStyle::kSolid);
  plot.SetPenWidth(factor);
}

void DrawChromaticCurve(VPlot& plot, const TuneDiagram& diagram, const TuneWindow& window) {
  const TunePoint working = diagram.WorkingPoint();
  for (const bool plus : {true, false}) {
    std::vector<TunePoint> curve{working};
    const std::vector<TunePoint>& branch = plus ? diagram.CurvePlus() : diagram.CurveMinus();
    curve.insert(curve.end(), branch.begin(), branch.end());
    plot.SetPenColour(plus ? colours::kMagenta : colours::kCyan);
    ClippedPolyline(plot, curve, window);
    MarkTune(plot, window, working, MarkedTune{curve.back(), false, plus ? 1.0 : -1.0});
  }
}

void DrawScanPoints(VPlot& plot, const TuneDiagram& diagram, const TuneWindow& window) {
  for (int series = 0; series < kScanSeries; ++series) {
    plot.SetSymbol(2, kSymbolDiamond, ScanSeriesColour(series));
    for (const TunePoint& p : diagram.ScanPoints(series)) {
      if (Inside(window, p)) plot.Symbol(p.qx, p.qy);
    }
  }
}

void DrawLegend(VPlot& plot, const TuneDiagram& diagram, int factor) {
  const Rect area = plot.PlotArea();
  for (int order = 1; order <= diagram.Settings().order; ++order) {
    Font font;
    font.pointSize = 10;
    font.bold = true;
    font.colour = ResonanceOrderColour(order);
    plot.SetFont(font);
    const std::string text = (order < 10 ? " " : "") + std::to_string(order);
    const int x = area.right + 8 * factor;
    const int y = area.top + (order - 1) * kLegendRowHeight * factor;
    plot.Text(plot.ToWorldX(x), plot.ToWorldY(y), text);
  }
}

}  // namespace

Rgb ResonanceOrderColour(int order) {
  return order <= 2 ? colours::kBlack : ColourScale((order - 3) / 12.0);
}

int ResonancePenWidth(int order) {
  if (order <= 1) return 5;
  return order == 2 ? 3 : 1;
}

Rgb TunePointColour(double c) {
  if (c == 0.0 || !std::isfinite(c)) return colours::kBrightGreen;
  return MixColours(c > 0.0 ? colours::kMagenta : colours::kCyan, colours::kYellow, std::abs(c));
}

Rgb ScanSeriesColour(int series) {
  if (series == 0) return colours::kBlue;
  return series == 1 ? MixColours(colours::kBlue, colours::kRed, 0.5) : colours::kRed;
}

TuneDiagramGeometry DrawTuneDiagram(Canvas& canvas, const TuneDiagramFrame& frame, const TuneDiagram& diagram) {
  const int f = std::max(frame.factor, 1);
  const int right = kRightMargin + (frame.legend ? kLegendWidth : 0);
  // The view is square: the largest square the surface holds beside the axes.
  const int side = std::max(std::min(frame.width - kLeftMargin - right, frame.height - kTopMargin - kBottomMargin), 10);
  VPlot plot(canvas);
  plot.SetResolution(f, f);
  plot.SetSize(frame.width * f, frame.height * f);
  plot.Clear(colours::kWhite);
  plot.SetSize((side + kLeftMargin + right) * f, (side + kTopMargin + kBottomMargin) * f);

  const TuneWindow window = diagram.Window();
  AxesSetup axes;
  axes.xLabel = "Qx";
  axes.yLabel = "Qy";
  axes.range = RangeOf(window);
  FixedMargins fixed;
  fixed.left = kLeftMargin * f;
  fixed.right = right * f;
  fixed.top = kTopMargin * f;
  fixed.bottom = kBottomMargin * f;
  plot.SetupAxes(axes, fixed);

  DrawLines(plot, diagram, f);
  const TunePoint working = diagram.WorkingPoint();
  MarkTune(plot, window, working, MarkedTune{working, false, 0.0});
  for (const MarkedTune& t : diagram.TunePoints()) MarkTune(plot, window, working, t);
  if (diagram.HasChromaticCurve()) DrawChromaticCurve(plot, diagram, window);
  DrawScanPoints(plot, diagram, window);
  if (frame.legend) DrawLegend(plot, diagram, f);

  TuneDiagramGeometry geometry;
  geometry.area = plot.PlotArea();
  geometry.map.xmin = window.xMin;
  geometry.map.ymin = window.yMin;
  geometry.map.sx = plot.ScaleX();
  geometry.map.sy = plot.ScaleY();
  geometry.map.offsetX = plot.ToPixelX(window.xMin);
  geometry.map.offsetY = plot.ToPixelY(window.yMin);
  return geometry;
}

}  // namespace zan
