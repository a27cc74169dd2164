/*
 * Turns tracking results into pictures on the caller's figures, keeping no state of its own beyond
 * the pen left on the plot. Optics and particles are scaled by 1000 to mm and mrad. Turn points
 * use the axes already on the figure, so the phase frame must be drawn before them, while the
 * spectrum and the tune shifts set up their own axes.
 */
#include "ui/tracking/track_phase_plots.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zan {
namespace {

constexpr Rgb kPaleBlue{179, 179, 255};  // 30 % blue, 70 % white
constexpr Rgb kPaleRed{255, 179, 179};

struct PlaneOptics {
  double beta, alpha, u, up;
};
PlaneOptics OpticsOf(int plane, const TrackPointValues& tp) {
  return plane == 0 ? PlaneOptics{tp.betax, tp.alphax, tp.orbit[0], tp.orbit[1]}
                    : PlaneOptics{tp.betay, tp.alphay, tp.orbit[2], tp.orbit[3]};
}

// share is the part of a, from 0 to 1: 0.7 of blue with red gives (77, 0, 179).
Rgb Mix(Rgb a, double share, Rgb b) {
  const auto c = [share](int x, int y) { return static_cast<std::uint8_t>(std::lround(share * x + (1 - share) * y)); };
  return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b)};
}

}  // namespace

// Steps the phase by 3 degrees; point 120 repeats point 0 and closes the curve. With a = 1e-6,
// beta = 4 and alpha = 0 it reaches 2 mm and 0.5 mrad from the orbit. The negated tests also
// reject NaN.
void DrawInvariantEllipse(VPlot& plot, int plane, const TrackPointValues& tp, double a, Rgb colour) {
  const PlaneOptics o = OpticsOf(plane, tp);
  if (!(a > 0.0) || !(o.beta > 0.0)) return;
  std::vector<WorldPoint> points;
  for (int i = 0; i <= 120; ++i) {
    const double phi = 2.0 * std::numbers::pi * i / 120.0;
    const double u = std::sqrt(a * o.beta) * std::cos(phi);
    const double up = -std::sqrt(a / o.beta) * (o.alpha * std::cos(phi) + std::sin(phi));
    points.push_back({(o.u + u) * 1000.0, (o.up + up) * 1000.0});
  }
  plot.SetPenColour(colour);
  plot.Polyline(points);
}

// The axes are symmetric about zero, not about the orbit, so the orbit's magnitude is added to the
// half-widths to keep the ellipse inside: 2 mm of ellipse and -0.5 mm of orbit give 2.5 mm. A
// half-width that is not positive becomes 1, which keeps the axis from collapsing.
void DrawPhaseFrame(TFigure& figure, int plane, const TrackPointValues& tp, double acceptance) {
  const PlaneOptics o = OpticsOf(plane, tp);
  const double a = std::max(acceptance, 0.0);
  const double du = (std::sqrt(a * o.beta) + std::abs(o.u)) * 1000.0;
  const double dup = (std::sqrt(a * (1.0 + o.alpha * o.alpha) / o.beta) + std::abs(o.up)) * 1000.0;
  const double su = du > 0.0 ? du : 1.0, sup = dup > 0.0 ? dup : 1.0;
  figure.SetupAxes(kAxisBottom, kAxisLeft, false, kZeroLineX | kZeroLineY,
                   plane == 0 ? "X [mm]" : "Y [mm]", plane == 0 ? "Px [mrad]" : "Py [mrad]", -su, su,
                   -sup, sup);
  DrawInvariantEllipse(figure.Plot(), plane, tp, a, kDarkBlue);
}

void DrawTurnPoint(TFigure& figure, int plane, const Vector5& p) {
  VPlot& plot = figure.Plot();
  const double u = p[plane == 0 ? 0 : 2] * 1000.0, up = p[plane == 0 ? 1 : 3] * 1000.0;
  plot.SetPenColour(plane == 0 ? kBlue : kRedColour);
  // A line from the point to itself stands for a single dot.
  plot.Line(u, up, u, up);
}

void DrawSpectrum(TFigure& figure, int plane, const TuneSpectrum& spectrum, int n,
                  double threshold, double relativeFilter, double linearTune) {
  const std::vector<double>& a = spectrum.Amplitudes(plane);
  const double largest = spectrum.Largest(plane);
  // Returns before the axes are set, leaving the figure as it was; past this test the top of the
  // log axis lies above its bottom. The threshold must be positive for its logarithm.
  if (!(10.0 * largest > threshold) || a.empty()) return;
  const double low = std::log10(threshold);
  figure.SetupAxes(kAxisBottom, kAxisLeft, false, 0, plane == 0 ? "frac(Qx)" : "frac(Qy)", "log(Amp)",
                   0.0, 0.5, low, std::log10(10.0 * largest));
  VPlot& plot = figure.Plot();
  plot.SetPenColour(plane == 0 ? kPaleBlue : kPaleRed);
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] > threshold) plot.Line(static_cast<double>(k) / n, low, static_cast<double>(k) / n, std::log10(a[k]));
  }
  // Folds the tune onto the 0 to 0.5 axis: 8.7 gives 0.7 and then 0.3, and -0.2 gives 0.8 and then
  // 0.2.
  double f = linearTune - std::trunc(linearTune);
  if (f < 0.0) f += 1.0;
  if (f > 0.5) f = 1.0 - f;
  plot.SetPenColour(colours::kBlack);
  plot.SetPenStyle(PenStyle::kDash);
  plot.Line(f, low, f, std::log10(10.0 * largest));
  const Rgb ink = plane == 0 ? kBlue : kRedColour;
  if (!spectrum.Peaks(plane).empty()) {
    const double level = std::log10(relativeFilter * largest);
    if (level > low) plot.Line(0.0, level, 0.5, level);
  }
  plot.SetPenStyle(PenStyle::kSolid);
  plot.SetPenColour(ink);
  for (const SpectrumPeak& p : spectrum.Peaks(plane)) {
    // A peak amplitude below the threshold is raised to it, so its line does not run below the
    // axis.
    const double top = std::log10(std::max(p.amplitude, threshold));
    plot.Line(p.frequency, low, p.frequency, top);
    plot.Text(p.frequency, top, std::string(1, p.marker));
  }
}

void DrawAdts(TFigure& left, TFigure& right, const AdtsResult& r, int mode) {
  const double exponent = mode == 0 ? 1.0 : 0.5;
  // The factor 1e6 under the square root gives the 1000 for mm and mrad. With 2J = 1e-6 and beta =
  // 4, modes 0, 1 and 2 give 1 mm mrad, 0.5 mrad and 2 mm.
  const auto abscissa = [&](double twoJ, int plane) {
    const double beta = plane == 0 ? r.betax : r.betay;
    const double s = mode == 0 ? 1e6 : mode == 1 ? 1e6 / beta : beta * 1e6;
    return std::pow(s * twoJ, exponent);
  };
  const char* labels[3][2] = {{"2Jx/y [mm mrad]", "2Jy/x [mm mrad]"},
                              {"x/y-ping [mrad]", "y/x-ping [mrad]"},
                              {"x/y-position [mm]", "y/x-position [mm]"}};
  // Both figures get the same range, since each mixes curves against 2Jx and 2Jy.
  const double xmax[2] = {std::max(abscissa(r.twoJxMax, 0), abscissa(r.twoJyMax, 1)),
                          std::max(abscissa(r.twoJyMax, 1), abscissa(r.twoJxMax, 0))};
  // Left: dQx (series 0, 1 against 2Jx, series 2 against 2Jy); right: dQy likewise mirrored.
  struct Curve {
    int series, abscissaPlane;
    Rgb colour;
  };
  const Curve leftCurves[3] = {{0, 0, kBlue}, {1, 0, Mix(kBlue, 0.7, kRedColour)}, {2, 1, Mix(kBlue, 0.3, kRedColour)}};
  const Curve rightCurves[3] = {{2, 1, kRedColour}, {1, 1, Mix(kRedColour, 0.7, kBlue)}, {0, 0, Mix(kRedColour, 0.7, kBlue)}};
  for (int side = 0; side < 2; ++side) {
    TFigure& figure = side == 0 ? left : right;
    const double lo = (side == 0 ? r.dqxMin : r.dqyMin) * 1000.0;
    const double hi = (side == 0 ? r.dqxMax : r.dqyMax) * 1000.0;
    figure.SetupAxes(kAxisBottom, kAxisLeft, false, kZeroLineY, labels[mode][side],
                     side == 0 ? "dQx [1/1000]" : "dQy [1/1000]", 0.0, xmax[side] > 0 ? xmax[side] : 1.0,
                     hi > lo ? lo : lo - 1.0, hi > lo ? hi : lo + 1.0);
    VPlot& plot = figure.Plot();
    for (const Curve& c : side == 0 ? leftCurves : rightCurves) {
      const AdtsSeries& s = r.series[static_cast<size_t>(c.series)];
      const std::vector<double>& dq = side == 0 ? s.dqx : s.dqy;
      const std::vector<double>& j = c.abscissaPlane == 0 ? s.twoJx : s.twoJy;
      plot.SetPenColour(c.colour);
      for (size_t k = 1; k < dq.size(); ++k) {
        // A shift of 1 or more is not drawn; the segments touching it are dropped, which leaves a
        // gap in the curve.
        if (dq[k] >= 1.0 || dq[k - 1] >= 1.0) continue;
        plot.Line(abscissa(j[k - 1], c.abscissaPlane), dq[k - 1] * 1000.0, abscissa(j[k], c.abscissaPlane),
                  dq[k] * 1000.0);
      }
      const std::vector<double>& an = side == 0 ? s.analyticDqx : s.analyticDqy;
      if (an.empty()) continue;
      plot.SetPenStyle(PenStyle::kDash);
      for (size_t k = 1; k < an.size(); ++k) {
        plot.Line(abscissa(j[k - 1], c.abscissaPlane), an[k - 1] * 1000.0, abscissa(j[k], c.abscissaPlane),
                  an[k] * 1000.0);
      }
      // The pen style persists, so without this the next curve's tracked points would be dashed
      // too.
      plot.SetPenStyle(PenStyle::kSolid);
    }
  }
}

}  // namespace zan
