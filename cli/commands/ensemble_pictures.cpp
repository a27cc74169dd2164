#include "cli/commands/ensemble_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/jobs/ensemble_records.h"
#include "cli/support/picture_file.h"
#include "plot/pictures/da_plot.h"
#include "plot/pictures/ensemble_plot.h"

namespace zan::cli {

namespace {

using Json = nlohmann::ordered_json;
using Records = std::map<std::int64_t, Json>;

constexpr int kWidth = 800, kHeight = 450;
constexpr Rgb kSeedColour{170, 170, 170};
constexpr Rgb kDesignColour{0, 0, 0};
constexpr Rgb kMedianColour{0, 0, 200};
constexpr Rgb kXColour{0, 0, 200};
constexpr Rgb kYColour{200, 0, 0};
constexpr int kHistogramBins = 10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Value(const Json& node) { return node.is_number() ? node.get<double>() : kNaN; }

std::vector<WorldPoint> Points(const std::vector<double>& x, const std::vector<double>& y, double scale) {
  std::vector<WorldPoint> points;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) points.push_back({x[i], scale * y[i]});
  return points;
}

// A band between two curves over the same x, as a closed outline.
std::vector<WorldPoint> Band(const std::vector<double>& x, const std::vector<double>& low,
                             const std::vector<double>& high, double scale) {
  std::vector<WorldPoint> outline = Points(x, low, scale);
  const std::vector<WorldPoint> top = Points(x, high, scale);
  outline.insert(outline.end(), top.rbegin(), top.rend());
  return outline;
}

EnsembleChart DaChart(const Records& records, const Json& design, DaPlane plane) {
  EnsembleChart chart{DaHorizontalLabel(plane), DaVerticalLabel(plane), {}, {}, {}};
  std::vector<std::vector<double>> tops;
  std::vector<double> h;
  for (const auto& [seed, r] : records) {
    if (!r.contains("da")) continue;
    const DaBoundary b = BoundaryOf(r["da"]);
    chart.curves.push_back({Points(b.h, b.top, 1.0), kSeedColour, 1});
    tops.push_back(b.top);
    h = b.h;
  }
  if (design.contains("da")) {
    const DaBoundary b = BoundaryOf(design["da"]);
    chart.curves.push_back({Points(b.h, b.top, 1.0), kDesignColour, 2});
  }
  chart.curves.push_back({Points(h, PointQuantile(tops, 0.5), 1.0), kMedianColour, 2});
  return chart;
}

// Acceptance in per cent along s.
EnsembleChart AcceptanceChart(const Records& records, const Json& design) {
  EnsembleChart chart{"s [m]", "momentum acceptance [%]", {}, {}, {}};
  for (const char* side : {"ma_pos", "ma_neg"}) {
    std::vector<std::vector<double>> seeds;
    std::vector<double> s;
    for (const auto& [seed, r] : records) {
      if (!r.contains("touschek")) continue;
      const AcceptanceCurve c = AcceptanceOf(r["touschek"], side);
      seeds.push_back(c.ma);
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

EnsembleChart LifetimeChart(const Records& records, const Json& design) {
  EnsembleChart chart{"Touschek lifetime [h]", "seeds", {}, {}, {}};
  std::vector<double> hours;
  for (const auto& [seed, r] : records) {
    if (r.contains("touschek")) {
      const double h = Value(r["touschek"]["touschek_dynamic_h"]);
      if (std::isfinite(h)) hours.push_back(h);
    }
  }
  if (hours.empty()) return chart;
  const auto [low, high] = std::minmax_element(hours.begin(), hours.end());
  const double width = *high > *low ? (*high - *low) / kHistogramBins : std::max(1e-3, 0.05 * *low);
  std::vector<int> counts(kHistogramBins, 0);
  for (double h : hours) counts[static_cast<size_t>(std::min(kHistogramBins - 1, static_cast<int>((h - *low) / width)))]++;
  for (int b = 0; b < kHistogramBins; ++b) {
    chart.bars.push_back({*low + b * width, *low + (b + 1) * width, static_cast<double>(counts[static_cast<size_t>(b)]),
                          kMedianColour});
  }
  if (design.contains("touschek")) {
    const double h = Value(design["touschek"]["touschek_dynamic_h"]);
    const double top = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
    chart.curves.push_back({{{h, 0.0}, {h, top}}, kDesignColour, 2});
  }
  return chart;
}

EnsembleChart BetaBeatingChart(const Records& records) {
  EnsembleChart chart{"seed", "rms beta beating [%]", {}, {}, {}};
  for (const auto& [seed, r] : records) {
    if (!r.contains("optics")) continue;
    const double s = static_cast<double>(seed);
    chart.bars.push_back({s - 0.4, s, 100.0 * Value(r["optics"]["beta_beat_x_rms"]), kXColour});
    chart.bars.push_back({s, s + 0.4, 100.0 * Value(r["optics"]["beta_beat_y_rms"]), kYColour});
  }
  return chart;
}

}  // namespace

bool WriteChartPictures(const std::filesystem::path& stem, const EnsembleChart& chart, const std::string& command,
                        std::ostream& err) {
  const PictureDrawing draw = [&chart](Canvas& canvas, int factor) {
    VPlot plot(canvas);
    plot.SetResolution(factor, factor);
    plot.SetSize(kWidth * factor, kHeight * factor);
    DrawEnsembleChart(plot, chart);
  };
  bool ok = true;
  for (const PictureFormat format : {PictureFormat::kWmf, PictureFormat::kSvg, PictureFormat::kPng}) {
    if (PictureFormatRefusal(format)) continue;  // SVG and PNG need the Qt back end
    std::string error, extension = PictureFormatName(format);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    if (!WritePicture(stem.string() + "." + extension, format, kWidth, kHeight, draw, error)) {
      err << "zan " << command << ": " << error << "\n";
      ok = false;
    }
  }
  return ok;
}

bool WriteEnsemblePictures(const std::filesystem::path& dir, const Records& records, const Json& design,
                           DaPlane plane, std::ostream& err) {
  bool anyDa = false, anyTouschek = false;
  for (const auto& [seed, r] : records) {
    anyDa = anyDa || r.contains("da");
    anyTouschek = anyTouschek || r.contains("touschek");
  }
  bool ok = WriteChartPictures(dir / "ensemble_beta_beating", BetaBeatingChart(records), "ensemble", err);
  if (anyDa) ok = WriteChartPictures(dir / "ensemble_da", DaChart(records, design, plane), "ensemble", err) && ok;
  if (anyTouschek) {
    ok = WriteChartPictures(dir / "ensemble_momentum_acceptance", AcceptanceChart(records, design), "ensemble", err) && ok;
    ok = WriteChartPictures(dir / "ensemble_lifetime", LifetimeChart(records, design), "ensemble", err) && ok;
  }
  return ok;
}

}  // namespace zan::cli
