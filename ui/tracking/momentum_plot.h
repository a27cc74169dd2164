// The plot of the off-momentum window: a quantity (or two) against dp/p with markers at the
// valid points, the bright-green fits, the magenta targets and the analytic tune curves.
#pragma once

#include "optics/momentum/momentum_plot_data.h"
#include "plot/qt/figure.h"

namespace zan {

struct MomentumPlotView {
  const MomentumScan& scan;
  const MomentumPlotContent& content;
  const MomentumTuneCurves& curves;
  int mode = 0;
  bool difference = false;
};

void DrawMomentumPlot(TFigure& figure, const MomentumPlotView& view);

// A quantity's colour as the plot and the window's captions use it.
Rgb MomentumColour(int q);

}  // namespace zan
