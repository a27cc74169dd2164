// Dynamic aperture on the hmba ring (all periods): the default grid of the x-y plane (33 x 17
// cells over 1.2 times the linear acceptance) for 1000 turns, and the reference's explicit grid
// (31 x 16 cells, 512 turns, 50 mm apertures), with 1 and 2 threads. Counters: cells and the
// particle-turns per second actually tracked (lost particles stop at their turn of loss).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_lattices.h"
#include "optics/solution/optics_run.h"
#include "tracking/aperture/da_study.h"

namespace zan {
namespace {

std::unique_ptr<DaStudy> HmbaStudy(const DaSettings& settings) {
  LatticeModel model;
  if (!ReadReferenceRing("hmba", model)) return nullptr;
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  if (OpticsRun(session, model, 0).AnyFailed()) return nullptr;
  return std::make_unique<DaStudy>(model, settings);
}

void Run(benchmark::State& state, const DaStudy& study, const DaGrid& grid) {
  long long particleTurns = 0;
  for (auto _ : state) {
    DaGrid g = grid;
    DaRunOptions options;
    options.threads = static_cast<int>(state.range(0));
    options.cellsDone = [&particleTurns](const std::vector<DaCellResult>& cells, int, int) {
      for (const DaCellResult& c : cells) particleTurns += c.turns;
    };
    benchmark::DoNotOptimize(study.Run(g, options));
  }
  state.counters["cells"] = static_cast<double>(grid.points.size());
  state.counters["particle_turns_per_s"] = benchmark::Counter(static_cast<double>(particleTurns), benchmark::Counter::kIsRate);
}

void BM_DaHmbaDefaultGrid(benchmark::State& state) {
  DaSettings s;
  s.turns = 1000;
  const std::unique_ptr<DaStudy> study = HmbaStudy(s);
  if (!study) {
    state.SkipWithError("hmba ring not found in the shared data");
    return;
  }
  Run(state, *study, study->DefaultGrid());
}
BENCHMARK(BM_DaHmbaDefaultGrid)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DaHmbaReferenceGrid(benchmark::State& state) {
  DaSettings s;
  s.turns = 512;
  s.elementApertures = false;
  s.aperxMm = s.aperyMm = 50.0;
  const std::unique_ptr<DaStudy> study = HmbaStudy(s);
  if (!study) {
    state.SkipWithError("hmba ring not found in the shared data");
    return;
  }
  Run(state, *study, CentreGrid(DaPlane::kXY, -11.612903, 11.612903, 31, 0.25, 7.75, 16));
}
BENCHMARK(BM_DaHmbaReferenceGrid)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zan
