/*
 * Turns the results of an optimisation into charts made of curves alone. For a pair of objectives
 * it measures the spread of the evaluated points on both axes and sizes the crosses from it, so
 * they look alike whatever the units. Evaluated points are appended first, then the front, then
 * the starting lattice. The hypervolume history becomes a single line.
 */
#include "cli/jobs/moga_charts.h"

#include <algorithm>
#include <cmath>

namespace zan::cli {
namespace {

constexpr Rgb kEvaluatedColour{170, 170, 170};
constexpr Rgb kFrontColour{0, 0, 200};
constexpr Rgb kStartColour{200, 0, 0};
constexpr Rgb kLineColour{0, 0, 0};
// Half the arm of a point's cross, as a fraction of the span of the values on each axis.
constexpr double kCrossFraction = 0.008;

struct Span {
  double x = 1.0, y = 1.0;
};

// Front and start points are not measured. Where the values on an axis are all equal, the larger
// of 1 and their magnitude stands in for the spread: all at 5 give 5, all at 0.2 give 1, and no
// points give 1.
Span SpanOf(const MogaPictureData& data, size_t a, size_t b) {
  double lowX = 0, highX = 0, lowY = 0, highY = 0;
  bool first = true;
  for (const std::vector<double>& p : data.evaluated) {
    lowX = first ? p[a] : std::min(lowX, p[a]);
    highX = first ? p[a] : std::max(highX, p[a]);
    lowY = first ? p[b] : std::min(lowY, p[b]);
    highY = first ? p[b] : std::max(highY, p[b]);
    first = false;
  }
  auto width = [](double low, double high) { return high > low ? high - low : std::max(1.0, std::abs(high)); };
  return {width(lowX, highX), width(lowY, highY)};
}

// A point as a cross of two short curves (the chart draws curves only).
void AddCross(EnsembleChart& chart, double x, double y, const Span& span, double size, Rgb colour, int width) {
  // On a span of 50, a size of 1.5 gives an arm of 1.5 * 0.008 * 50 = 0.6 to each side.
  const double dx = size * kCrossFraction * span.x, dy = size * kCrossFraction * span.y;
  chart.curves.push_back({{{x - dx, y}, {x + dx, y}}, colour, width});
  chart.curves.push_back({{{x, y - dy}, {x, y + dy}}, colour, width});
}

}  // namespace

EnsembleChart MogaFrontChart(const MogaPictureData& data, size_t a, size_t b) {
  EnsembleChart chart{data.objectives[a], data.objectives[b], {}, {}, {}};
  const Span span = SpanOf(data, a, b);
  for (const std::vector<double>& p : data.evaluated) AddCross(chart, p[a], p[b], span, 1.0, kEvaluatedColour, 1);
  for (const std::vector<double>& p : data.front) AddCross(chart, p[a], p[b], span, 1.5, kFrontColour, 2);
  if (data.start) AddCross(chart, (*data.start)[a], (*data.start)[b], span, 3.0, kStartColour, 2);
  return chart;
}

EnsembleChart MogaHypervolumeChart(const MogaPictureData& data) {
  EnsembleChart history{"generation", "hypervolume", {}, {}, {}};
  std::vector<WorldPoint> line;
  // The position in the vector is the generation, so the initial population stands at 0.
  for (size_t g = 0; g < data.hypervolume.size(); ++g) line.push_back({static_cast<double>(g), data.hypervolume[g]});
  history.curves.push_back({line, kLineColour, 2});
  return history;
}

}  // namespace zan::cli
