// What the plot of the momentum scan shows for a plot mode: the reference subtracted from the
// first quantity (its target in difference mode), the vertical range (remembered per mode),
// the fits, the targets and the analytic tune curves from the ring chromaticities.
#pragma once

#include <array>
#include <vector>

#include "optics/momentum/momentum_targets.h"

namespace zan {

inline constexpr int kMomentumCurvePoints = 201;

// x_i = range (i - 100) / 100 [%], i = 0 ... 200.
std::vector<double> MomentumAbscissae(double rangePercent);

// Linear, quadratic and cubic ring chromaticities from the sextupole calculation.
struct MomentumChromaticities {
  bool available = false;
  std::array<double, 3> x{}, y{};  // xi1, xi2, xi3
};

// Q(x_i) = Q0 + xi1 d + xi2 d^2 + xi3 d^3 with d = x_i / 100, over the abscissae; empty when
// there is no periodic solution or the chromaticities are not available.
struct MomentumTuneCurves {
  std::vector<double> qx, qy;
  bool Empty() const { return qx.empty(); }
};
MomentumTuneCurves AnalyticTuneCurves(const MomentumReference& reference,
                                      const MomentumChromaticities& chromaticities, double rangePercent);

// Per plot mode a remembered vertical range (min, max); {0, 0} until the mode is first drawn.
using MomentumStoredRanges = std::array<std::array<double, 2>, kMomentumPlotModeCount>;

struct MomentumPlotRequest {
  int mode = 0;
  int order = 2;
  bool difference = false;   // "Plot difference": the first quantity minus its target
  bool storedRange = false;  // use the mode's remembered range when it is not degenerate
};

struct MomentumPlotContent {
  int pos = 0, sec = -1;            // quantities of the mode
  bool targeted = false;            // pos is in the optimisation set
  std::vector<double> reference;    // per point, subtracted from pos
  std::vector<double> targets;      // per point, of pos (when targeted)
  std::vector<double> posFit, secFit;  // polynomial coefficients, dp/p in %
  double ymin = 0.0, ymax = 1.0;
};

// The content of the plot; stores the vertical range it uses in ranges[mode].
MomentumPlotContent MomentumPlotData(const MomentumScan& scan, const MomentumTargets& targets,
                                     const MomentumPlotRequest& request, MomentumStoredRanges& ranges);

// Value of a polynomial (coefficients from order 0 up) at x, Horner's rule.
double PolynomialValue(const std::vector<double>& coefficients, double x);

}  // namespace zan
