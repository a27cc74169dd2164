// The LGB optimiser: one objective evaluation (the optics and integrals of a 22-slice profile)
// and a whole optimisation with the defaults in both modes.
#include <benchmark/benchmark.h>

#include "studies/lgb/lgb_study.h"

namespace {

void BM_LgbOpticsOf22Slices(benchmark::State& state) {
  const zan::LgbConstants c = zan::MakeLgbConstants(3.0, 4.0, 0.4);
  zan::LgbProfile p = zan::HomogeneousLgbProfile(c, zan::kLgbMaxSlices);
  p.start = zan::HomogeneousLgbFigures(c, zan::LgbMode::kHalfSymmetric).start;
  for (auto _ : state) {
    zan::ComputeLgbOptics(p, c);
    benchmark::DoNotOptimize(p.i5);
  }
}
BENCHMARK(BM_LgbOpticsOf22Slices);

void BM_LgbOptimiseDefaults(benchmark::State& state) {
  long evaluations = 0;
  for (auto _ : state) {
    zan::LgbStudy study;
    study.parameters.mode = static_cast<zan::LgbMode>(state.range(0));
    zan::InitLgbReference(study);
    zan::PowellControl control;
    zan::OptimiseLgb(study, control, [&](long n, double) { evaluations = n; });
    benchmark::DoNotOptimize(study.profile.i5);
  }
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_LgbOptimiseDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
