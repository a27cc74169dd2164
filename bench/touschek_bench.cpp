// The tracked momentum acceptance of the Touschek study on the hmba ring (one cell of 32,
// samples every 2 cm, 256 turns, resolution 1e-4, the reference's beam and RF) on one and two
// threads, and the linear part of the study (optics, sampling, rates, lifetimes).
#include <benchmark/benchmark.h>

#include "bench/bench_lattices.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {
namespace {

bool HmbaStudyInputs(LatticeModel& model, TouschekInputs& inputs) {
  if (!ReadReferenceRing("hmba", model)) return false;
  inputs[kTouschekEnergy] = model.glob.energy;
  inputs[kTouschekCurrent] = 200.0;
  inputs[kTouschekHarmonic] = 992.0;
  inputs[kTouschekBunches] = 992.0;
  inputs[kTouschekVoltage] = 6.0;
  inputs[kTouschekDs] = 0.02;
  inputs[kTouschekResolution] = 0.01;
  inputs[kTouschekTurns] = 256.0;
  return true;
}

void BM_TouschekLinear(benchmark::State& state) {
  LatticeModel model;
  TouschekInputs inputs;
  if (!HmbaStudyInputs(model, inputs)) {
    state.SkipWithError("shared lattices not found");
    return;
  }
  for (auto _ : state) {
    TouschekStudy study(model, inputs);
    benchmark::DoNotOptimize(study.Lifetimes().touschekLinear);
  }
}
BENCHMARK(BM_TouschekLinear)->Unit(benchmark::kMillisecond);

void BM_TouschekTrackedAcceptance(benchmark::State& state) {
  LatticeModel model;
  TouschekInputs inputs;
  if (!HmbaStudyInputs(model, inputs)) {
    state.SkipWithError("shared lattices not found");
    return;
  }
  const TouschekStudy study(model, inputs);
  const AcceptanceSearch search = study.Search(false);
  ParallelOptions options;
  options.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const AcceptanceResult result = TrackMomentumAcceptance(study.Model(), search, options);
    benchmark::DoNotOptimize(result.pos.data());
  }
  int searched = 0;
  for (const char r : search.recompute) searched += r;
  state.counters["searched_samples"] = searched;
  state.counters["samples"] = static_cast<double>(search.s.size());
}
BENCHMARK(BM_TouschekTrackedAcceptance)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zan
