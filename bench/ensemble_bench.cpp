// Error ensemble on the hmba ring: seconds per seed for 30 um rms quadrupole misalignments, the
// orbit correction, the optics against the design, the dynamic aperture (default x-y grid, 512
// turns) and the tracked momentum acceptance of one period. Seed/1 computes one seed at a time
// and says which share of it the tracking takes; Seeds/2 computes two seeds at once on two
// threads of the work-distribution layer (counter seconds_per_seed).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_lattices.h"
#include "studies/distribution/unit_distribution.h"
#include "studies/ensemble/ensemble_seed.h"

namespace zan {
namespace {

EnsembleDescription HmbaStudy() {
  EnsembleDescription d;
  d.errors.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
  d.correction.enabled = true;
  d.dynamicAperture = true;
  d.da.turns = 512;
  d.touschek = true;
  return d;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_EnsembleSeed(benchmark::State& state) {
  LatticeModel design;
  if (!ReadReferenceRing("hmba", design)) {
    state.SkipWithError("hmba.zan not found");
    return;
  }
  LatticeModel copy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(copy, HmbaStudy());
  const EnsembleDescription d = HmbaStudy();
  double composition = 0.0, tracking = 0.0;
  std::int64_t seed = 1;
  for (auto _ : state) {
    // The steps of RunEnsembleSeed, timed apart.
    auto start = std::chrono::steady_clock::now();
    LatticeModel model = design;
    benchmark::DoNotOptimize(ApplySeedErrors(model, d, seed++));
    benchmark::DoNotOptimize(AnalyseOptics(model, reference));
    composition += Seconds(start);
    start = std::chrono::steady_clock::now();
    const LatticeModel tracked = TrackedCopy(model, reference);
    benchmark::DoNotOptimize(AnalyseDynamicAperture(tracked, d.da, nullptr));
    benchmark::DoNotOptimize(AnalyseAcceptance(tracked, d.touschekInputs, nullptr));
    tracking += Seconds(start);
  }
  state.counters["seconds_per_seed"] = (composition + tracking) / static_cast<double>(state.iterations());
  state.counters["tracking_share"] = tracking / (composition + tracking);
}
BENCHMARK(BM_EnsembleSeed)->Unit(benchmark::kSecond)->Iterations(2);

void BM_EnsembleSeeds(benchmark::State& state) {
  LatticeModel design;
  if (!ReadReferenceRing("hmba", design)) {
    state.SkipWithError("hmba.zan not found");
    return;
  }
  LatticeModel copy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(copy, HmbaStudy());
  const EnsembleDescription d = HmbaStudy();
  const int threads = static_cast<int>(state.range(0));
  ThreadDistributor distributor(threads);
  std::vector<int> units;
  for (int i = 0; i < 2 * threads; ++i) units.push_back(i);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int done = distributor.Run(
        units, [&](int unit, const std::atomic<bool>* stop) -> std::optional<std::string> {
          return RunEnsembleSeed(design, reference, d, 1 + unit, stop).ok ? "ok" : "failed";
        },
        [](int, const std::string&) {}, {});
    benchmark::DoNotOptimize(done);
  }
  state.counters["seconds_per_seed"] =
      Seconds(start) / static_cast<double>(state.iterations() * static_cast<long long>(units.size()));
}
BENCHMARK(BM_EnsembleSeeds)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zan
