// The nonlinear optimisation on the hmba ring: one NSGA-II generation of 8 individuals after an
// initial population of 8 (16 evaluations), the four chromatic sextupole families SD1B, SD1D,
// SF2E, SD1E free within +-50 % and SF2A, SD1A restoring the chromaticity to (1, 1), the
// default objectives (dynamic-aperture area of the x-y plane on the default grid over 100
// turns, dynamic Touschek lifetime with 6 MV, harmonic 992, samples every 0.5 m, acceptance to
// 0.01 %), on 1 and 2 threads. Counters: evaluations per second, and the share of the wall time
// the threads spent inside the evaluations (what the optimiser and the distribution leave is
// 1 minus it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>

#include "bench/bench_lattices.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "studies/distribution/unit_distribution.h"
#include "studies/moga/moga_problem.h"
#include "studies/moga/nsga2_run.h"

namespace zan {
namespace {

constexpr int kPopulation = 8;

void BM_MogaHmbaGeneration(benchmark::State& state) {
  LatticeModel model;
  if (!ReadReferenceRing("hmba", model)) {
    state.SkipWithError("hmba ring not found in the shared data");
    return;
  }
  MogaProblemSpec spec;
  spec.latticeFile = (test::kShared / "lattices" / "hmba.zan").string();
  for (const char* family : {"SD1B", "SD1D", "SF2E", "SD1E"}) spec.variables.push_back({family, NAN, NAN});
  spec.chromaFamilies = {"SF2A", "SD1A"};
  spec.chromaTarget = {1.0, 1.0};
  spec.objectives = {MogaObjective::kDa, MogaObjective::kLifetime};
  SettingsStore settings;
  RegisterAllSettings(settings);
  spec.touschek = TouschekInputsFromSettings(settings, model.glob.energy);
  spec.touschek[kTouschekVoltage] = 6.0;
  spec.touschek[kTouschekHarmonic] = 992.0;
  spec.touschek[kTouschekDs] = 0.5;
  spec.touschek[kTouschekResolution] = 0.01;
  std::string error;
  const std::optional<MogaProblem> problem = MogaProblem::Make(model, spec, error);
  if (!problem) {
    state.SkipWithError(error.c_str());
    return;
  }
  Nsga2Problem nsga2;
  for (const MogaVariable& v : problem->Spec().variables) {
    nsga2.lower.push_back(v.lower);
    nsga2.upper.push_back(v.upper);
  }
  std::atomic<long long> evaluatingNs{0};
  nsga2.evaluate = [&](const std::vector<double>& x, const std::atomic<bool>* stop) -> std::optional<std::string> {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<MogaEvaluation> e = problem->Evaluate(x, stop);
    std::string text = "{\"fitness\": [";
    for (const double f : problem->Minimised(*e)) text += (text.back() == '[' ? "" : ", ") + std::to_string(f);
    evaluatingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return text + "]}";
  };
  const int threads = static_cast<int>(state.range(0));
  ThreadDistributor distributor(threads);
  Nsga2Options options;
  options.population = kPopulation;
  options.generations = 1;
  options.distributor = &distributor;
  long long evaluations = 0;
  double wallSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunNsga2(nsga2, options));
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    evaluations += 2 * kPopulation;
  }
  state.counters["evaluations_per_s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
  state.counters["evaluation_share"] = static_cast<double>(evaluatingNs.load()) * 1e-9 / (wallSeconds * threads);
}
BENCHMARK(BM_MogaHmbaGeneration)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zan
