/*
 * Draws one plane of an orbit study along s, or the singular values of its response matrix, from
 * the study's current data and without changing it. The plane plot works in two passes over the
 * chosen content: the first gathers points and the largest magnitude, the second draws on axes
 * fixed from that magnitude. The range must therefore be settled before anything is drawn. Scaling
 * to the plotted units happens here, while the study keeps its own.
 */
#include "ui/orbit/orbit_plots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/base/axis.h"
#include "plot/base/colour.h"

namespace zan {

namespace {

constexpr Rgb kLightGreen{144, 238, 144};
constexpr Rgb kDarkRed{128, 0, 0};
// Smallest half height of the axis, so that a plane that is zero throughout still gets a range
// that is not empty.
constexpr double kSmallestRange = 1e-6;
constexpr double kRangeMargin = 1.05;

// Curve points in plot units and the largest magnitude found. For correctors the points stay empty
// and the kicks alone set the magnitude.
struct Series {
  std::vector<WorldPoint> points;
  double largest = 0.0;
};

// The kick is looked up in the model by element index, so a redraw shows the model's present
// value.
double Kick(const OrbitStudy& study, const OrbitCorrector& c) {
  return study.Model().latticeElements[static_cast<size_t>(c.element)].corrector.kick;
}

}  // namespace

void DrawOrbitPlane(TFigure& figure, const OrbitStudy& study, int plane, const OrbitPlotView& view) {
  const std::vector<OpticsRow>& rows = study.Orbit();
  const LatticeModel& model = study.Model();
  const OrbitDevices& d = study.Devices();
  const double length = rows.empty() ? 0.0 : rows.back()[kRowS];
  const int column = plane == 0 ? kRowOrbitX : kRowOrbitY;
  Series series;
  const char* label = "";
  switch (view.content) {
    case OrbitPlotContent::kOrbit:
      label = plane == 0 ? "X [mm]" : "Y [mm]";
      for (const OpticsRow& r : rows) series.points.push_back({r[kRowS], 1000.0 * r[column]});
      for (const OrbitBpm& b : d.bpms) {
        // The references count towards the range, so their crosses stay inside the axis.
        series.largest = std::max(series.largest, 1000.0 * std::abs(plane == 0 ? b.refX : b.refY));
      }
      break;
    case OrbitPlotContent::kCorrectors:
      label = plane == 0 ? "dX'[mrad]" : "dY'[mrad]";
      for (const int i : d.All(plane)) {
        const OrbitCorrector& c = d.correctors[static_cast<size_t>(i)];
        series.largest = std::max(series.largest, 1000.0 * std::abs(Kick(study, c)));
      }
      break;
    case OrbitPlotContent::kMisalignments:
      label = plane == 0 ? "dX [mic]" : "dY [mic]";
      for (int j = 1; j <= model.LatticeCount() && j < static_cast<int>(rows.size()); ++j) {
        const LatticeEntry& e = model.lattice[static_cast<size_t>(j)];
        // Two points per element, at rows j - 1 and j, turn the misalignments into a step curve
        // that is flat along each element.
        series.points.push_back({rows[static_cast<size_t>(j - 1)][kRowS], 1e6 * (plane == 0 ? e.dx : e.dy)});
        series.points.push_back({rows[static_cast<size_t>(j)][kRowS], 1e6 * (plane == 0 ? e.dx : e.dy)});
      }
      break;
  }
  for (const WorldPoint& p : series.points) {
    // An infinite orbit value would make the axis range unusable, so only finite ones count.
    if (std::isfinite(p.y)) series.largest = std::max(series.largest, std::abs(p.y));
  }
  // A largest magnitude of 2.0 gives an axis from -2.1 to 2.1.
  double range = std::max(kRangeMargin * series.largest, kSmallestRange);
  if (view.largest != nullptr) {
    // With keepMax the range can only grow. It is stored in either case, so ticking the box later
    // starts from the range last drawn.
    if (view.keepMax) range = std::max(range, *view.largest);
    *view.largest = range;
  }
  figure.SetupAxes(kAxisBottom, kAxisLeft, false, kZeroLineX | kZeroLineY, "Spos [m]", label, 0.0, length > 0.0 ? length : 1.0,
                   -range, range);
  VPlot& plot = figure.Plot();
  const Rgb planeColour = plane == 0 ? colours::kBlue : colours::kRed;
  if (view.content == OrbitPlotContent::kCorrectors) {
    plot.SetPenColour(planeColour);
    for (const int i : d.All(plane)) {
      const OrbitCorrector& c = d.correctors[static_cast<size_t>(i)];
      // The bar is 0.4 % of the length wide: at a length of 100 it runs from s - 0.2 to s + 0.2.
      plot.FilledRectangle(c.s - 0.002 * length, 0.0, c.s + 0.002 * length, 1000.0 * Kick(study, c), planeColour);
    }
    return;
  }
  // The device lines come first, so that the orbit and the symbols lie on top of them.
  if (view.content == OrbitPlotContent::kOrbit) {
    plot.SetPenColour(planeColour);
    for (const int i : d.All(plane)) {
      const double s = d.correctors[static_cast<size_t>(i)].s;
      plot.Line(s, -range, s, range);
    }
    for (int i = 0; i < static_cast<int>(d.bpms.size()); ++i) {
      plot.SetPenColour(i == view.selectedBpm ? colours::kDarkGreen : kLightGreen);
      const double s = d.bpms[static_cast<size_t>(i)].s;
      plot.Line(s, -range, s, range);
    }
  }
  plot.SetPenColour(colours::kBlack);
  plot.Polyline(series.points);
  if (view.content != OrbitPlotContent::kOrbit) return;
  for (const OrbitBpm& b : d.bpms) {
    // The larger white diamond leaves a rim around the coloured one and sets it off from the
    // curve. Grey marks a monitor that is not used.
    plot.SetSymbol(4, kSymbolDiamond, colours::kWhite);
    plot.Symbol(b.s, 1000.0 * rows[static_cast<size_t>(b.position)][column]);
    plot.SetSymbol(3, kSymbolDiamond, b.used ? planeColour : colours::kGrey);
    plot.Symbol(b.s, 1000.0 * rows[static_cast<size_t>(b.position)][column]);
    plot.SetSymbol(3, kSymbolCross, colours::kBrightGreen);
    plot.Symbol(b.s, 1000.0 * (plane == 0 ? b.refX : b.refY));
  }
}

void DrawSingularValues(TFigure& figure, const OrbitStudy& study, int plane) {
  const OrbitResponse& r = study.Response();
  // The plane is tested first because it is the index into r.planes.
  if (plane < 0 || plane > 1 || !r.valid || r.planes[static_cast<size_t>(plane)].svd.w.empty()) {
    figure.SetupAxes(kAxisBottom, kAxisLeft, false, 0, "", "", 0.0, 1.0, 0.0, 1.0);
    return;
  }
  const OrbitResponsePlane& p = r.planes[static_cast<size_t>(plane)];
  double low = 0.0, high = 0.0;
  bool first = true;
  for (const double w : p.svd.w) {
    // Only positive values have a logarithm. Written this way, the test skips NaN as well.
    if (!(w > 0.0)) continue;
    const double l = std::log10(w);
    low = first ? l : std::min(low, l);
    high = first ? l : std::max(high, l);
    first = false;
  }
  const int n = static_cast<int>(p.svd.w.size());
  // The axis starts half a decade below the smallest value so that its bar still has some height:
  // values 100 and 0.01 give -2.5 to 2.5.
  figure.SetupAxes(kAxisBottom, kAxisLeft, false, 0, "", plane == 0 ? "Log Wx" : "Log Wy", 0.0, n + 1.0, low - 0.5,
                   high + 0.5);
  VPlot& plot = figure.Plot();
  const Rgb dark = plane == 0 ? colours::kNavy : kDarkRed;
  const Rgb bright = plane == 0 ? colours::kBlue : colours::kRed;
  for (int j = 0; j < n; ++j) {
    const double w = p.svd.w[static_cast<size_t>(j)];
    if (!(w > 0.0)) continue;
    const bool kept = p.kept[static_cast<size_t>(j)] != 0.0;
    plot.FilledRectangle(j + 0.6, low - 0.5, j + 1.4, std::log10(w), kept ? bright : dark);
  }
}

}  // namespace zan
