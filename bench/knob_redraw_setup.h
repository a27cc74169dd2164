// The set-up the optics-window benchmarks share: the ring of 10,000 positions with its periodic
// optics run, a view zoomed in `zoom` steps from the whole ring, and the knob that a drag moves
// (the strength of the quadrupole family QF).
#pragma once

#include <benchmark/benchmark.h>

#include "bench/bench_lattices.h"
#include "optics/solution/optics_run.h"
#include "optics/view/optics_view.h"
#include "plot/pictures/optics_plot.h"
#include "plot/pictures/optics_plot_curves.h"

namespace zan {

// The optics window's plot on a 1600 × 1000 screen.
inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 600;

struct KnobRedrawSetup {
  LatticeModel model = TenThousandPositionRing();
  OpticsSession session;
  OpticsView view = FullOpticsView(LatticeLength(model));
  double k0 = 0.0;
  int step = 0;

  KnobRedrawSetup(benchmark::State& state, int zoom) {
    if (model.LatticeCount() != 10000) state.SkipWithError("ring did not expand");
    AllocateOpticsTable(session.table, model);
    SelectStart(session.options, model, kStartPeriodic);
    OpticsRun(session, model, 0);
    for (int z = 0; z < zoom; ++z) ApplyViewButton(view, ViewButton::kZoomIn);
    k0 = Knob().quad.k;
  }

  Element& Knob() { return model.latticeElements[static_cast<size_t>(ElementIndex(model.latticeElements, "QF"))]; }

  // One step of the knob, as a held key makes it, and the optics run that follows.
  void Step() {
    Knob().quad.k = k0 * (1.0 + 1e-4 * (++step % 10));
    OpticsRun(session, model, session.startPosition);
  }

  // The curves of the visible range, sampled as the window samples them after a step.
  const std::vector<ColumnCurves>& Sample(CurveSampler& sampler) const {
    return sampler.Sample(session.table, model, false, ViewSampling(view, kPlotWidth));
  }

  // The plot's view of those curves: the range in view and the automatic scales.
  OpticsPlotView PlotView(const std::vector<ColumnCurves>& curves) const {
    OpticsPlotView plot;
    plot.sMin = view.Min();
    plot.sMax = view.Max();
    plot.scales = AutoPlotScales(session.table, curves);
    plot.selectedPosition = model.LatticeCount();
    return plot;
  }
};

}  // namespace zan
