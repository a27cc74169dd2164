// A knob step on the ring of 10,000 positions as the optics window shows it: the strength
// changes, OpticsRun, the sampling of the visible range, the automatic scales and the plot
// painted with Qt into the window's image (offscreen platform), the magnet strip from the
// image the window keeps per zoom. A held key steps 30 times a second: the goal is below
// 30 ms per step in full view. Arg strip=0 paints the strip symbol by symbol, for comparison.
// Each step starts, as each event of the program does, with the vector registers cleared
// (vector_registers.h): Qt's painting leaves them in a state that slows the optics run down
// several times otherwise.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "bench/knob_redraw_setup.h"
#include "plot/pictures/optics_plot.h"
#include "plot/qt/qt_canvas.h"
#include "plot/qt/strip_image_cache.h"
#include "plot/qt/vector_registers.h"

namespace zan {
namespace {

void BM_KnobStepAndQtRedraw(benchmark::State& state) {
  KnobRedrawSetup setup(state, static_cast<int>(state.range(0)));
  const LatticeModel& model = setup.model;
  const OpticsSession& session = setup.session;
  const bool cachedStrip = state.range(1) != 0;
  CurveSampler sampler;
  StripImageCache strip;
  for (auto _ : state) {
    ClearUpperVectorRegisters();
    setup.Step();
    const std::vector<ColumnCurves>& curves = setup.Sample(sampler);
    const OpticsPlotView plot = setup.PlotView(curves);
    QImage image(kPlotWidth, kPlotHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(painter);
    OpticsPlotContent content{model, session.table, curves, {}};
    if (cachedStrip) content.drawStrip = [&](const OpticsPlotGeometry& g, const std::vector<StripItem>& items) {
      strip.Draw(painter, g, items);
    };
    DrawOpticsPlot(canvas, OpticsPlotFrame{kPlotWidth, kPlotHeight, 1, false, true}, plot, content);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  if (!session.table.summaries[0].solved) state.SkipWithError("no periodic solution");
  state.counters["stripRenders"] = strip.Renders();
}
// Zoom 0: the whole ring (2,110 m) in view; zoom 10: 2.8 % of it (60 m).
BENCHMARK(BM_KnobStepAndQtRedraw)
    ->Args({0, 1})
    ->Args({10, 1})
    ->Args({0, 0})
    ->ArgNames({"zoom", "strip"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan

int main(int argc, char** argv) {
  // Fonts need a GUI application; no screen is used.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
