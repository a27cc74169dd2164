// Plot drawing speed: the optics window redraws its curves on every knob move, and the
// metafile export writes the same drawing again at a multiple of the screen size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/base/axis.h"
#include "plot/base/recording_canvas.h"
#include "plot/base/vplot.h"
#include "plot/base/wmf_canvas.h"

namespace zan {
namespace {

// Five curves of `points` points each over labelled axes, as in a beta-function plot.
void DrawCurves(VPlot& plot, int points) {
  AxesSetup setup;
  setup.xLabel = "s [m]";
  setup.yLabel = "beta [m]";
  setup.range = {0, 100, 0, 30};
  plot.SetupAxes(setup);
  std::vector<WorldPoint> curve(static_cast<std::size_t>(points));
  for (int c = 0; c < 5; ++c) {
    for (int i = 0; i < points; ++i) {
      const double s = 100.0 * i / (points - 1);
      curve[static_cast<std::size_t>(i)] = {s, 15 + 10 * std::sin(0.3 * s + c)};
    }
    plot.SetPenColour(ColourScale(c / 4.0));
    plot.Polyline(curve);
  }
}

void BM_AxisTicks(benchmark::State& state) {
  double hi = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeAxisTicks(0.0, hi, VPlotAxisRules()));
    hi = hi < 1e6 ? hi * 1.37 : 1.0;
  }
}
BENCHMARK(BM_AxisTicks);

void BM_RecordCurves(benchmark::State& state) {
  for (auto _ : state) {
    RecordingCanvas canvas;
    VPlot plot(canvas);
    plot.SetSize(1000, 600);
    DrawCurves(plot, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(canvas.Ops().size());
  }
  state.SetItemsProcessed(state.iterations() * 5 * state.range(0));
}
BENCHMARK(BM_RecordCurves)->Arg(1000)->Arg(10000);

void BM_WriteWmfAtFactorEight(benchmark::State& state) {
  for (auto _ : state) {
    WmfCanvas wmf(8000, 4800, 768);
    VPlot plot(wmf);
    plot.SetSize(1000, 600);
    plot.SetResolution(8, 8);
    DrawCurves(plot, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(wmf.Bytes().size());
  }
  state.SetItemsProcessed(state.iterations() * 5 * state.range(0));
}
BENCHMARK(BM_WriteWmfAtFactorEight)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace zan
