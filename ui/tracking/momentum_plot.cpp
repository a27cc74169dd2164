/*
 * Draws a momentum scan into a figure: axes first, then computed tune curves where the mode has
 * them, the scanned points as diamonds, the polynomial fits and finally the targets. Everything is
 * drawn over dp/p in percent, from minus to plus the scan's range. The view supplies the data and
 * nothing in it is changed.
 */
#include "ui/tracking/momentum_plot.h"

#include <string>

namespace zan {

namespace {
constexpr Rgb kFitColour = colours::kBrightGreen;
constexpr Rgb kTargetColour = colours::kMagenta;

void FitCurve(VPlot& plot, const std::vector<double>& fit, const std::vector<double>& abscissae) {
  if (fit.empty()) return;
  std::vector<WorldPoint> curve;
  for (const double x : abscissae) curve.push_back({x, PolynomialValue(fit, x)});
  plot.SetPenColour(kFitColour);
  plot.Polyline(curve);
}

// Stops at the shorter of the two lists. `shift` is subtracted from each tune: 0.42 with a shift
// of 0.40 is drawn at 0.02.
void TuneCurve(VPlot& plot, const std::vector<double>& q, double shift, const std::vector<double>& abscissae,
               Rgb colour) {
  std::vector<WorldPoint> curve;
  for (size_t i = 0; i < q.size() && i < abscissae.size(); ++i) curve.push_back({abscissae[i], q[i] - shift});
  plot.SetPenColour(colour);
  plot.Polyline(curve);
}
}  // namespace

Rgb MomentumColour(int q) {
  const auto& c = kMomentumQuantities[static_cast<size_t>(q)].rgb;
  return Rgb{static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]), static_cast<unsigned char>(c[2])};
}

void DrawMomentumPlot(TFigure& figure, const MomentumPlotView& view) {
  const MomentumScan& scan = view.scan;
  const MomentumPlotContent& c = view.content;
  const double range = scan.options.rangePercent;
  const MomentumPlotMode& mode = kMomentumPlotModes[static_cast<size_t>(view.mode)];
  figure.SetupAxes(kAxisBottom, kAxisLeft, false, 0, "dp/p [%]",
                   std::string(mode.name) + std::string(kMomentumQuantities[static_cast<size_t>(c.pos)].unit),
                   -range, range, c.ymin, c.ymax);
  VPlot& plot = figure.Plot();
  const std::vector<double> abscissae = MomentumAbscissae(range);
  // Modes 0 and 1 draw both tunes, mode 2 only qx and mode 3 only qy. Mode 0 plots them relative
  // to the reference tunes, the others as they are.
  if (!view.difference && view.mode <= 3 && !view.curves.Empty()) {
    const bool shifted = view.mode == 0;
    if (view.mode != 3) {
      TuneCurve(plot, view.curves.qx, shifted ? scan.reference.qx0 : 0.0, abscissae, MomentumColour(kMomQx));
    }
    if (view.mode != 2) {
      TuneCurve(plot, view.curves.qy, shifted ? scan.reference.qy0 : 0.0, abscissae, MomentumColour(kMomQy));
    }
  }
  const auto markers = [&](int q, const std::vector<double>* reference, Rgb colour) {
    plot.SetSymbol(1, kSymbolDiamond, colour);
    for (size_t i = 0; i < scan.values.size(); ++i) {
      // Points without a valid result are skipped, but the index still runs over the full scan, so
      // the reference needs an entry for every point.
      if (!scan.valid[i]) continue;
      const double r = reference != nullptr ? (*reference)[i] : 0.0;
      plot.Symbol(scan.dppPercent[i], scan.values[i][static_cast<size_t>(q)] - r);
    }
  };
  markers(c.pos, &c.reference, MomentumColour(c.pos));
  // A second quantity is optional and is drawn without a reference.
  if (c.sec >= 0) markers(c.sec, nullptr, MomentumColour(c.sec));
  FitCurve(plot, c.posFit, abscissae);
  FitCurve(plot, c.secFit, abscissae);
  // Targets are absolute values, so they are left out of a difference plot.
  if (!view.difference && c.targeted) {
    plot.SetSymbol(1, kSymbolDiamond, kTargetColour);
    for (size_t i = 0; i < scan.values.size(); ++i) plot.Symbol(scan.dppPercent[i], c.targets[i]);
  }
  figure.update();
}

}  // namespace zan
