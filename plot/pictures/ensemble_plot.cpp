/*
 * Computes a padded range around the finite data of a chart and draws the chart's layers within
 * it. Bands come first, then bars and curves, so that later layers lie on top, and the frame
 * closes the drawing. Range and drawing each skip non-finite values, so a failed value does not
 * spoil the axes.
 */
#include "plot/pictures/ensemble_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zan {

namespace {

constexpr Rgb kBandColour{200, 200, 200};
constexpr Rgb kFrameColour = colours::kBlack;
constexpr double kRangeMargin = 0.03;  // share of the span added on each side

// A point with one non-finite coordinate is left out whole, so its other coordinate does not widen
// the range either.
void Include(WorldRange& r, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  r.xmin = std::min(r.xmin, x);
  r.xmax = std::max(r.xmax, x);
  r.ymin = std::min(r.ymin, y);
  r.ymax = std::max(r.ymax, y);
}

}  // namespace

WorldRange EnsembleChartRange(const EnsembleChart& chart) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  // The limits start inverted, so the first finite point sets all four.
  WorldRange r{kHuge, -kHuge, kHuge, -kHuge};
  for (const auto& band : chart.bands) {
    for (const WorldPoint& p : band) Include(r, p.x, p.y);
  }
  for (const EnsembleBar& b : chart.bars) {
    // Two opposite corners suffice for a bar, and the one at height 0 brings the baseline into the
    // range.
    Include(r, b.left, 0.0);
    Include(r, b.right, b.height);
  }
  for (const EnsembleCurve& c : chart.curves) {
    for (const WorldPoint& p : c.points) Include(r, p.x, p.y);
  }
  // Still inverted limits mean that no finite point was found.
  if (r.xmin > r.xmax) r = WorldRange{};
  // A zero span is widened to 1 to keep the scale finite: a single x of 5 gives 5 to 6.
  if (!(r.xmax > r.xmin)) r.xmax = r.xmin + 1.0;
  if (!(r.ymax > r.ymin)) r.ymax = r.ymin + 1.0;
  // Room on every side, so that nothing lies on the frame (bars keep their base at 0).
  const double padX = kRangeMargin * (r.xmax - r.xmin), padY = kRangeMargin * (r.ymax - r.ymin);
  r.xmin -= padX;
  r.xmax += padX;
  r.ymax += padY;
  // With x from 0 to 10 and y from 0 to 100 the result is -0.3 to 10.3 and 0 to 103; a lower limit
  // of exactly 0 gets no margin.
  if (r.ymin != 0.0) r.ymin -= padY;
  return r;
}

void DrawEnsembleChart(VPlot& plot, const EnsembleChart& chart) {
  AxesSetup axes;
  axes.xLabel = chart.xLabel;
  axes.yLabel = chart.yLabel;
  axes.range = EnsembleChartRange(chart);
  plot.SetupAxes(axes);
  for (const auto& band : chart.bands) {
    if (band.size() >= 3) plot.Polygon(band, kBandColour, std::nullopt);
  }
  for (const EnsembleBar& b : chart.bars) {
    if (b.height > 0.0 && std::isfinite(b.height)) plot.FilledRectangle(b.left, 0.0, b.right, b.height, b.colour);
  }
  for (const EnsembleCurve& c : chart.curves) {
    std::vector<WorldPoint> finite;
    for (const WorldPoint& p : c.points) {
      // Dropping a point joins its neighbours directly, instead of breaking the curve.
      if (std::isfinite(p.x) && std::isfinite(p.y)) finite.push_back(p);
    }
    if (finite.size() < 2) continue;
    plot.SetPenColour(c.colour);
    plot.SetPenWidth(c.width);
    plot.Polyline(finite);
  }
  // The frame in black, not in the colour of the last curve drawn.
  plot.SetPenColour(kFrameColour);
  plot.SetPenWidth(1);
  plot.Frame();
}

}  // namespace zan
