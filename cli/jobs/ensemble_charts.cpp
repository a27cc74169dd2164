/*
 * Builds the ensemble charts as plain lists of curves, bands and bars, without drawing anything.
 * Each builder goes through the seed records and skips those without the analysis it needs. The
 * aperture and acceptance charts turn the rest into curves and combine them point by point with
 * PointQuantile, so the seeds must share one axis. Acceptance and beta beating are stored as
 * fractions and scaled to per cent here.
 */
#include "cli/jobs/ensemble_charts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cli/jobs/ensemble_records.h"
#include "plot/pictures/da_plot.h"

namespace zan::cli {

namespace {

using Json = nlohmann::ordered_json;
using Records = EnsembleRecords;

constexpr Rgb kSeedColour{170, 170, 170};
constexpr Rgb kDesignColour{0, 0, 0};
constexpr Rgb kMedianColour{0, 0, 200};
constexpr Rgb kXColour{0, 0, 200};
constexpr Rgb kYColour{200, 0, 0};
constexpr int kHistogramBins = 10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A null, which the records use for a number that does not exist, becomes NaN here and not a
// misleading 0.
double Value(const Json& node) { return node.is_number() ? node.get<double>() : kNaN; }

std::vector<WorldPoint> Points(const std::vector<double>& x, const std::vector<double>& y, double scale) {
  std::vector<WorldPoint> points;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) points.push_back({x[i], scale * y[i]});
  return points;
}

// A band between two curves over the same x, as a closed outline.
std::vector<WorldPoint> Band(const std::vector<double>& x, const std::vector<double>& low,
                             const std::vector<double>& high, double scale) {
  // Runs along `low` and back along `high`: x 0,1 with low 1,2 and high 3,4 gives (0,1), (1,2),
  // (1,4), (0,3). Without the reversal the outline would cross itself.
  std::vector<WorldPoint> outline = Points(x, low, scale);
  const std::vector<WorldPoint> top = Points(x, high, scale);
  outline.insert(outline.end(), top.rbegin(), top.rend());
  return outline;
}

}  // namespace

EnsembleChart EnsembleDaChart(const Records& records, const Json& design, DaPlane plane) {
  EnsembleChart chart{DaHorizontalLabel(plane), DaVerticalLabel(plane), {}, {}, {}};
  std::vector<std::vector<double>> tops;
  std::vector<double> h;
  for (const auto& [seed, r] : records) {
    // The records are const, and operator[] on a const JSON object needs the key to exist, so
    // contains has to come first.
    if (!r.contains("da")) continue;
    const DaBoundary b = BoundaryOf(r["da"]);
    chart.curves.push_back({Points(b.h, b.top, 1.0), kSeedColour, 1});
    tops.push_back(b.top);
    h = b.h;
  }
  // A null design, as when no summary was found, contains no key and simply adds no curve.
  if (design.contains("da")) {
    const DaBoundary b = BoundaryOf(design["da"]);
    chart.curves.push_back({Points(b.h, b.top, 1.0), kDesignColour, 2});
  }
  chart.curves.push_back({Points(h, PointQuantile(tops, 0.5), 1.0), kMedianColour, 2});
  return chart;
}

// Acceptance in per cent along s.
EnsembleChart EnsembleAcceptanceChart(const Records& records, const Json& design) {
  EnsembleChart chart{"s [m]", "momentum acceptance [%]", {}, {}, {}};
  for (const char* side : {"ma_pos", "ma_neg"}) {
    std::vector<std::vector<double>> seeds;
    std::vector<double> s;
    for (const auto& [seed, r] : records) {
      if (!r.contains("touschek")) continue;
      const AcceptanceCurve c = AcceptanceOf(r["touschek"], side);
      seeds.push_back(c.ma);
      // Each seed overwrites `s`, so the last one supplies the positions under the band and the
      // median of all.
      s = c.s;
    }
    chart.bands.push_back(Band(s, PointQuantile(seeds, 0.1), PointQuantile(seeds, 0.9), 100.0));
    if (design.contains("touschek")) {
      const AcceptanceCurve c = AcceptanceOf(design["touschek"], side);
      chart.curves.push_back({Points(c.s, c.ma, 100.0), kDesignColour, 2});
    }
    chart.curves.push_back({Points(s, PointQuantile(seeds, 0.5), 100.0), kMedianColour, 2});
  }
  return chart;
}

EnsembleChart EnsembleLifetimeChart(const Records& records, const Json& design) {
  EnsembleChart chart{"Touschek lifetime [h]", "seeds", {}, {}, {}};
  std::vector<double> hours;
  for (const auto& [seed, r] : records) {
    if (r.contains("touschek")) {
      const double h = Value(r["touschek"]["touschek_dynamic_h"]);
      // Seeds whose lifetime is null are left out of the histogram; one NaN would spoil the
      // minimum, the maximum and the bin index.
      if (std::isfinite(h)) hours.push_back(h);
    }
  }
  if (hours.empty()) return chart;
  const auto [low, high] = std::minmax_element(hours.begin(), hours.end());
  // Bins over the spread of the lifetimes; when they are all equal (errors that the tracking
  // does not see), bins 5 % of the value wide with the one filled bin in the middle.
  const bool spread = *high > *low;
  // Ten equal lifetimes of 10 h give a width of 0.5 and a start of 10 - 0.5 * 11 * 0.5 = 7.25, so
  // they fall into bin 5, from 9.75 to 10.25. The floor of 1e-3 keeps the width above zero for a
  // lifetime of 0.
  const double width = spread ? (*high - *low) / kHistogramBins : std::max(1e-3, 0.05 * std::abs(*low));
  const double start = spread ? *low : *low - 0.5 * (kHistogramBins + 1) * width;
  std::vector<int> counts(kHistogramBins, 0);
  for (double h : hours) {
    // The longest lifetime sits on the upper edge: from 2 to 12 h the width is 1 and 12 h gives
    // index 10, which the clamp puts into the last bin, 9.
    counts[static_cast<size_t>(std::clamp(static_cast<int>((h - start) / width), 0, kHistogramBins - 1))]++;
  }
  for (int b = 0; b < kHistogramBins; ++b) {
    chart.bars.push_back({start + b * width, start + (b + 1) * width, static_cast<double>(counts[static_cast<size_t>(b)]),
                          kMedianColour});
  }
  if (design.contains("touschek")) {
    const double h = Value(design["touschek"]["touschek_dynamic_h"]);
    const double top = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
    // The design is a vertical line at its lifetime, as high as the fullest bin.
    chart.curves.push_back({{{h, 0.0}, {h, top}}, kDesignColour, 2});
  }
  return chart;
}

EnsembleChart EnsembleBetaBeatingChart(const Records& records) {
  EnsembleChart chart{"seed", "rms beta beating [%]", {}, {}, {}};
  for (const auto& [seed, r] : records) {
    if (!r.contains("optics")) continue;
    const double s = static_cast<double>(seed);
    // The two bars of a seed meet at its number: seed 3 has x from 2.6 to 3 and y from 3 to 3.4.
    chart.bars.push_back({s - 0.4, s, 100.0 * Value(r["optics"]["beta_beat_x_rms"]), kXColour});
    chart.bars.push_back({s, s + 0.4, 100.0 * Value(r["optics"]["beta_beat_y_rms"]), kYColour});
  }
  return chart;
}

bool AnyRecordHas(const Records& records, const char* key) {
  return std::any_of(records.begin(), records.end(), [key](const auto& r) { return r.second.contains(key); });
}

}  // namespace zan::cli
