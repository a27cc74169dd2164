// One redraw of the optics window on a ring of 10,000 positions, as a knob drag causes it:
// the strength changes, OpticsRun, FineSampling of the visible range at one step per pixel,
// the automatic scales and the whole plot drawn onto a recording canvas. A slider drag
// redraws at 30 frames per second when this stays below 33 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/knob_redraw_setup.h"
#include "plot/pictures/optics_plot.h"
#include "plot/base/recording_canvas.h"

namespace zan {
namespace {

void BM_OpticsWindowRedraw(benchmark::State& state) {
  KnobRedrawSetup setup(state, static_cast<int>(state.range(0)));
  const LatticeModel& model = setup.model;
  const OpticsSession& session = setup.session;
  RecordingCanvas canvas;
  CurveSampler sampler;
  size_t ops = 0;
  for (auto _ : state) {
    setup.Step();
    const std::vector<ColumnCurves>& curves = setup.Sample(sampler);
    const OpticsPlotView plot = setup.PlotView(curves);
    canvas.Clear();
    DrawOpticsPlot(canvas, OpticsPlotFrame{kPlotWidth, kPlotHeight, 1, false, true}, plot,
                   {model, session.table, curves, {}});
    ops = canvas.Ops().size();
  }
  if (!session.table.summaries[0].solved) state.SkipWithError("no periodic solution");
  state.counters["columns"] = DisplayedColumns(session.table);
  state.counters["drawOps"] = static_cast<double>(ops);
}
// Zoom 0: the whole ring in view; zoom 10: 2.8 % of it.
BENCHMARK(BM_OpticsWindowRedraw)->Arg(0)->Arg(10)->ArgName("zoom")->Unit(benchmark::kMillisecond);

// The parts of one redraw at zoom 0, apart: sampling of all three columns (as after a change
// of the view), and the drawing.
void BM_OpticsWindowRedrawParts(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  for (int run = 0; run < kOpticsColumns; ++run) OpticsRun(session, model, 0);
  const OpticsView view = FullOpticsView(LatticeLength(model));
  std::vector<ColumnCurves> curves = SampleOpticsCurves(session.table, model, false, ViewSampling(view, kPlotWidth));
  OpticsPlotView plot;
  plot.sMin = view.Min();
  plot.sMax = view.Max();
  plot.scales = AutoPlotScales(session.table, curves);
  RecordingCanvas canvas;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      curves = SampleOpticsCurves(session.table, model, false, ViewSampling(view, kPlotWidth));
    } else {
      canvas.Clear();
      DrawOpticsPlot(canvas, OpticsPlotFrame{kPlotWidth, kPlotHeight, 1, false, true}, plot,
                     {model, session.table, curves, {}});
    }
  }
}
BENCHMARK(BM_OpticsWindowRedrawParts)->Arg(0)->Arg(1)->ArgName("draw")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
