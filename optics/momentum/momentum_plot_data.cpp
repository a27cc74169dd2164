/*
 * Prepares the numbers behind a momentum scan plot: curves from chromaticities, per-point targets,
 * fits and the vertical range. MomentumPlotData settles the reference first, because both the
 * range and the fit of the first quantity subtract it. The ranges array belongs to the caller and
 * carries each mode's limits from one call to the next.
 */
#include "optics/momentum/momentum_plot_data.h"

#include <algorithm>
#include <cmath>

namespace zan {

std::vector<double> MomentumAbscissae(double rangePercent) {
  std::vector<double> x(kMomentumCurvePoints);
  // With a range of 3, i = 0 gives -3, i = 100 exactly 0 and i = 150 gives 1.5.
  for (int i = 0; i < kMomentumCurvePoints; ++i) x[static_cast<size_t>(i)] = rangePercent * (i - 100) / 100.0;
  return x;
}

MomentumTuneCurves AnalyticTuneCurves(const MomentumReference& reference,
                                      const MomentumChromaticities& chromaticities, double rangePercent) {
  MomentumTuneCurves curves;
  if (!reference.periodic || !chromaticities.available) return curves;
  const auto cubic = [](double q0, const std::array<double, 3>& xi, double d) {
    return q0 + d * (xi[0] + d * (xi[1] + d * xi[2]));
  };
  for (const double x : MomentumAbscissae(rangePercent)) {
    curves.qx.push_back(cubic(reference.qx0, chromaticities.x, x / 100.0));
    curves.qy.push_back(cubic(reference.qy0, chromaticities.y, x / 100.0));
  }
  return curves;
}

double PolynomialValue(const std::vector<double>& coefficients, double x) {
  double y = 0.0;
  // The test before the decrement lets the unsigned index reach 0 and stop there. Coefficients {1,
  // 2, 3} at x = 2 run through 3, 8 and 17; an empty list gives 0.
  for (size_t k = coefficients.size(); k-- > 0;) y = y * x + coefficients[k];
  return y;
}

MomentumPlotContent MomentumPlotData(const MomentumScan& scan, const MomentumTargets& targets,
                                     const MomentumPlotRequest& request, MomentumStoredRanges& ranges) {
  const MomentumPlotMode& mode = kMomentumPlotModes[static_cast<size_t>(request.mode)];
  MomentumPlotContent c;
  c.pos = mode.pos;
  c.sec = mode.sec;
  c.targeted = targets.InSet(c.pos);
  const size_t n = scan.values.size();
  if (c.targeted) c.targets = TargetValues(targets, scan, c.pos, request.order);
  // Zeros stand in when there is no difference to show, so the code below can subtract without a
  // test.
  c.reference = request.difference && c.targeted ? c.targets : std::vector<double>(n, 0.0);

  std::array<double, 2>& stored = ranges[static_cast<size_t>(request.mode)];
  if (request.storedRange && std::abs(stored[1] - stored[0]) > 1e-12) {
    c.ymin = stored[0];
    c.ymax = stored[1];
  } else {
    // The limits start crossed, so lo > hi afterwards means that no value was taken.
    double lo = 1e10, hi = -1e10;
    const auto take = [&](double v) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    };
    for (size_t i = 0; i < n; ++i) {
      if (!scan.valid[i]) continue;
      take(scan.values[i][static_cast<size_t>(c.pos)] - c.reference[i]);
      if (c.sec >= 0) take(scan.values[i][static_cast<size_t>(c.sec)]);
      if (!request.difference && c.targeted) take(c.targets[i]);
    }
    // No valid point, or a flat quantity: a range the axes can still divide.
    if (lo > hi) lo = 0.0, hi = 1.0;
    // A flat value of 0.3 gets the range -0.2 to 0.8.
    if (hi - lo < 1e-12) lo -= 0.5, hi += 0.5;
    c.ymin = lo;
    c.ymax = hi;
    stored = {lo, hi};
  }
  c.posFit = FitMomentumQuantity(scan, c.pos, request.order, c.reference);
  // The second quantity is fitted as it is; the reference applies to the first one alone.
  if (c.sec >= 0) c.secFit = FitMomentumQuantity(scan, c.sec, request.order);
  return c;
}

}  // namespace zan
