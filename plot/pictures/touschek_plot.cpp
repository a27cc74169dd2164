/*
 * Draws one chosen view of a Touschek study and does the arithmetic behind its zoom buttons and
 * scaled labels. DrawTouschekPlot switches on the choice twice: first for the y range and label,
 * then, once the axes are set up, for the curves, which Painter clips to the box. DisplayFactor
 * links the two, since the factor named in the label also multiplies the curve. The zoom functions
 * keep no state: the caller stores the window and passes it back in the picture.
 */
#include "plot/pictures/touschek_plot.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "plot/base/clip.h"
#include "plot/base/colour.h"
#include "plot/base/vplot.h"

namespace zan {
namespace {

constexpr Rgb kDarkRed{128, 0, 0};
constexpr Rgb kGreenMarker{0, 128, 0};

// Rounds instead of truncating, since 1/f for a factor such as 0.001 may land just beside 1000.
std::string Whole(double x) { return std::to_string(static_cast<long long>(std::llround(x))); }

using SampleValue = std::function<double(const TouschekSample&)>;

class Painter {
 public:
  Painter(VPlot& plot, const TouschekStudy& study, const WorldRange& box)
      : plot_(plot), study_(study), box_(box) {}

  // Samples whose value is not finite, such as the logarithm of a zero rate, are left out; the
  // neighbours on either side are then joined by a straight line.
  void Curve(const SampleValue& value, Rgb colour) {
    std::vector<WorldPoint> points;
    points.reserve(study_.Samples().size());
    for (const TouschekSample& t : study_.Samples()) {
      const double y = value(t);
      if (std::isfinite(y)) points.push_back({t.s, y});
    }
    Lines(points, colour);
  }

  void Lines(const std::vector<WorldPoint>& points, Rgb colour) {
    plot_.SetPenColour(colour);
    for (const std::vector<WorldPoint>& piece : ClipPolyline(points, box_)) plot_.Polyline(piece);
  }

  void Horizontal(double y, Rgb colour) { Lines({{box_.xmin, y}, {box_.xmax, y}}, colour); }

 private:
  VPlot& plot_;
  const TouschekStudy& study_;
  WorldRange box_;
};

// A range of at least some height: [0, 1] when empty.
void Widen(double& low, double& high) {
  // Equal limits count as empty: a view whose values are all 0 gets 0 to 1, and 5 to 5 becomes 5
  // to 6. NaN limits are replaced too.
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
    low = std::isfinite(low) ? low : 0.0;
    high = low + 1.0;
  }
}

}  // namespace

TouschekZoom FullZoom(double period) { return {period / 2.0, period}; }

TouschekZoom ApplyZoom(const TouschekZoom& zoom, int tag, double ds, double period) {
  TouschekZoom z = zoom;
  if (tag == 0) z.centre -= z.width / 3.0;
  if (tag == 3) z.centre += z.width / 3.0;
  if (tag == 1) z.width /= 3.0;
  if (tag == 2) z.width *= 3.0;
  // The width is settled before the centre, whose limits depend on it. With a period of 30 and ds
  // 0.1, button 0 at centre 6 and width 10 gives 2.67, which is raised to 5 so that the window
  // starts at 0. The inner min keeps the lower limit from passing the period, as std::clamp needs
  // ordered limits.
  z.width = std::clamp(z.width, std::min(10.0 * ds, period), period);
  z.centre = std::clamp(z.centre, z.width / 2.0, period - z.width / 2.0);
  return z;
}

double DisplayFactor(double a, double b, double smallest) {
  if (!(b > smallest) || !(a > 0.0)) return 1.0;
  // Truncation goes towards zero, so ratios between 0.1 and 10 give 1, 250 gives 100 and 0.004
  // gives 0.01.
  return std::pow(10.0, std::trunc(std::log10(a / b)));
}

std::string BetaLabel(double f) {
  const std::string d = f > 1.0 ? Whole(f) + ".D" : f == 1.0 ? "D" : "D/" + Whole(1.0 / f);
  return "Beta x/y, " + d + " [m]";
}

std::string EnvelopeLabel(double f) {
  const std::string d = f > 1.0 ? Whole(f) + ".sigmaY" : f == 1.0 ? "sigmaY" : "sigmaY/" + Whole(1.0 / f);
  return "SigmaX, " + d + " [micron]";
}

void DrawTouschekPlot(Canvas& canvas, int width, int height, int factor, const TouschekPicture& picture) {
  const int f = std::max(factor, 1);
  VPlot plot(canvas);
  plot.SetResolution(f, f);
  plot.SetSize(width * f, height * f);
  const TouschekStudy& study = *picture.study;
  const TouschekMaxima& max = study.Maxima();
  const bool dynamic = study.DynamicValid();
  const double deltaRf = study.Beam().deltaRf;
  AxesSetup axes;
  axes.xLabel = "s [m]";
  double low = 0.0, high = 1.0;
  double scale = 1.0;
  switch (picture.choice) {
    case kTouschekPlotBeta: {
      const double betaMax = 1.1 * std::max(max.betax, max.betay);
      scale = DisplayFactor(betaMax, max.etax, 1e-6);
      axes.yLabel = BetaLabel(scale);
      // low starts at 0, so only negative dispersion pulls the axis below zero.
      for (const TouschekSample& t : study.Samples()) low = std::min(low, 1.1 * scale * t.etax);
      high = betaMax;
      break;
    }
    case kTouschekPlotH:
      axes.yLabel = "H-invariant [mm.rad]";
      high = 1.1 * 1000.0 * max.curlyH;
      break;
    case kTouschekPlotEnvelope:
      scale = DisplayFactor(max.sigmaX, max.sigmaY, 0.0);
      axes.yLabel = EnvelopeLabel(scale);
      // Metres to microns with 10 % headroom. Both sizes are compared because a ratio of 0.5
      // leaves the factor at 1 and sigmaY the taller curve.
      high = 1.1e6 * std::max(max.sigmaX, scale * max.sigmaY);
      break;
    case kTouschekPlotApertures:
      axes.yLabel = "Apertures [mm]";
      high = 1.1 * max.aperture;
      break;
    case kTouschekPlotVolume:
      axes.yLabel = "rms bunch volume [mm^3]";
      high = 1.1e9 * max.volume;
      break;
    case kTouschekPlotAcceptance:
      axes.yLabel = "Momentum acceptance [%]";
      // Fraction to percent with 10 % headroom: a deltaRf of 0.03 and a maLin of 0.05 give limits
      // of 5.5 and -5.5.
      high = 110.0 * std::max(deltaRf, max.maLin);
      low = -high;
      break;
    case kTouschekPlotZeta:
      axes.yLabel = "zeta = ( dpp_acc/px(x=o) )^2";
      high = 1.1 * max.zeta;
      break;
    case kTouschekPlotRate:
      axes.yLabel = "Loss rate [1/(s m)]";
      high = 1.1 * max.rateMax;
      break;
    default:
      axes.yLabel = "Log (loss rate)";
      // The floor of 1e-30 keeps the logarithm finite when a rate is zero.
      low = std::log10(std::max(max.rateMin, 1e-30));
      high = std::log10(std::max(max.rateMax, 1e-30));
      low -= 0.05 * (high - low);
      high += 0.05 * (high - low);
      break;
  }
  Widen(low, high);
  const TouschekZoom& z = picture.zoom;
  axes.range = WorldRange{z.centre - z.width / 2.0, z.centre + z.width / 2.0, low, high};
  plot.SetupAxes(axes);
  // Must follow SetupAxes, as the clip box is the range the plot holds afterwards.
  Painter paint(plot, study, plot.Range());
  using T = const TouschekSample&;
  switch (picture.choice) {
    case kTouschekPlotBeta:
      paint.Curve([](T t) { return t.betax; }, colours::kBlue);
      paint.Curve([](T t) { return t.betay; }, colours::kRed);
      paint.Curve([scale](T t) { return scale * t.etax; }, colours::kBrightGreen);
      break;
    case kTouschekPlotH:
      paint.Curve([](T t) { return 1000.0 * t.curlyH; }, colours::kBrightGreen);
      break;
    case kTouschekPlotEnvelope:
      paint.Curve([](T t) { return 1e6 * t.sigmaX; }, colours::kBlue);
      paint.Curve([scale](T t) { return 1e6 * scale * t.sigmaY; }, colours::kRed);
      break;
    case kTouschekPlotApertures: {
      std::vector<WorldPoint> ax, ay;
      // The profile has points of its own, apart from the samples, so it goes straight to Lines
      // without Curve's finite filter.
      for (const AperturePoint& p : study.ApertureProfile()) {
        ax.push_back({p.s, p.ax});
        ay.push_back({p.s, p.ay});
      }
      paint.Lines(ax, colours::kBlue);
      paint.Lines(ay, colours::kRed);
      break;
    }
    case kTouschekPlotVolume:
      paint.Curve([](T t) { return 1e9 * t.volume; }, colours::kTeal);
      break;
    case kTouschekPlotAcceptance:
      paint.Horizontal(0.0, colours::kBlack);
      paint.Curve([](T t) { return 100.0 * t.maLin; }, kDarkRed);
      // maLin is one value for both sides and is mirrored here; maPos and maNeg are drawn as
      // stored, so any sign must already be in them.
      paint.Curve([](T t) { return -100.0 * t.maLin; }, kDarkRed);
      paint.Horizontal(100.0 * deltaRf, colours::kBrightGreen);
      paint.Horizontal(-100.0 * deltaRf, colours::kBrightGreen);
      if (dynamic) {
        paint.Curve([](T t) { return 100.0 * t.maPos; }, colours::kRed);
        paint.Curve([](T t) { return 100.0 * t.maNeg; }, colours::kRed);
      }
      if (picture.tests != nullptr) {
        const WorldRange box = plot.Range();
        for (const AcceptanceTest& t : *picture.tests) {
          const double y = 100.0 * t.dpp;
          // Symbols do not pass through ClipPolyline, so points outside the box are skipped here.
          if (t.s < box.xmin || t.s > box.xmax || y < box.ymin || y > box.ymax) continue;
          plot.SetSymbol(1, kSymbolPlus, t.lost ? colours::kRed : kGreenMarker);
          plot.Symbol(t.s, y);
        }
      }
      break;
    case kTouschekPlotZeta:
      paint.Curve([](T t) { return t.zetaLin; }, MixColours(colours::kMagenta, colours::kBlack, 0.5));
      if (dynamic) {
        paint.Curve([](T t) { return t.zetaNeg; }, MixColours(colours::kMagenta, colours::kBlue, 0.5));
        paint.Curve([](T t) { return t.zetaPos; }, MixColours(colours::kMagenta, colours::kRed, 0.5));
      }
      break;
    case kTouschekPlotRate:
      paint.Curve([](T t) { return t.rateLin; }, MixColours(colours::kRed, colours::kBlack, 0.5));
      if (dynamic) paint.Curve([](T t) { return t.rateDyn; }, colours::kRed);
      break;
    // Also reached by any choice value without a case above, matching the default of the first
    // switch.
    default:
      paint.Curve([](T t) { return std::log10(t.rateLin); }, MixColours(colours::kRed, colours::kBlack, 0.5));
      if (dynamic) paint.Curve([](T t) { return std::log10(t.rateDyn); }, colours::kRed);
      break;
  }
}

}  // namespace zan
