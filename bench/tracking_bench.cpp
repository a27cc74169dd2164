// Tracking speed in particle-turns per second: the batch form on the hmba ring (all periods) and
// on a ring of 10,000 positions, with 1 and 2 threads; on hmba also the same records without
// kicks and the linear steps alone, from which the shares of the matrix products, the kicks and
// the loss tests follow; and hmba with misaligned quadrupoles, the records of an error study.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_lattices.h"
#include "optics/solution/optics_run.h"
#include "studies/orbit/orbit_misalignment.h"
#include "tracking/core/batch_tracking.h"
#include "tracking/core/track_turn.h"
#include "tracking/core/tracking_setup.h"

namespace zan {
namespace {

constexpr int kParticles = 1024;
constexpr int kTurnsPerIteration = 4;

// Periodic solution at dp/p = 0, then a tracking set-up with element apertures; nothing when
// the ring has no stable solution.
std::unique_ptr<TrackingSetup> Setup(LatticeModel& model) {
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  if (OpticsRun(session, model, 0).AnyFailed()) return nullptr;
  auto setup = std::make_unique<TrackingSetup>(model);
  if (setup->SetTrackMomentum(0.0, true, 0.0, 50.0, 50.0).failed) return nullptr;
  return setup;
}

// Particles within 1 mm x 0.5 mm of the closed orbit: all survive, every record runs full.
ParticleBatch SmallAmplitudes(const TrackingSetup& setup) {
  ParticleBatch batch;
  for (int i = 0; i < kParticles; ++i) {
    Vector5 p = setup.TrackPoint().orbit;
    p[0] += 1e-3 * (i % 32) / 32.0;
    p[2] += 0.5e-3 * (i / 32) / 32.0;
    batch.Add(p);
  }
  return batch;
}

enum class Variant { kFull, kNoKicks, kLinearOnly };

// The linear steps of one block for `passes` passes, vectorised as the batch loop is (the
// benchmark itself is built with -O2, which does not vectorise it).
__attribute__((optimize("O3"))) void LinearSteps(const TrackSteps& steps, int passes, double* __restrict x,
                                                 double* __restrict xp, double* __restrict y,
                                                 double* __restrict yp, const double* __restrict d) {
  for (int t = 0; t < passes; ++t) {
    for (const TrackStep& s : steps.steps) {
      for (int i = 0; i < kBatchBlock; ++i) LinearStep(s, x[i], xp[i], y[i], yp[i], d[i]);
    }
  }
}

void Track(benchmark::State& state, const TrackingSetup& setup, Variant variant) {
  TrackSteps steps = setup.Steps();
  if (variant == Variant::kNoKicks) {
    for (TrackStep& s : steps.steps) s.type = kKickNone;
  }
  ParallelOptions options;
  options.threads = static_cast<int>(state.range(0));
  ParticleBatch batch = SmallAmplitudes(setup);
  for (auto _ : state) {
    if (variant == Variant::kLinearOnly) {
      // The linear steps alone, in the same blocks and passes as the batch loop.
      for (int first = 0; first < batch.Size(); first += kBatchBlock) {
        const size_t k = static_cast<size_t>(first);
        LinearSteps(steps, kTurnsPerIteration * steps.periods, &batch.x[k], &batch.xp[k], &batch.y[k],
                    &batch.yp[k], &batch.dpp[k]);
      }
    } else {
      TrackBatch(steps, batch, kTurnsPerIteration, options);
    }
    benchmark::DoNotOptimize(batch.x.data());
  }
  int lost = 0;
  for (int t : batch.turnLost) lost += t != 0 ? 1 : 0;
  state.counters["lost"] = lost;
  state.counters["records_per_turn"] = static_cast<double>(steps.steps.size() * steps.periods);
  state.SetItemsProcessed(state.iterations() * kParticles * kTurnsPerIteration);
}

void BM_TrackHmba(benchmark::State& state, Variant variant) {
  LatticeModel model;
  const std::unique_ptr<TrackingSetup> setup = ReadReferenceRing("hmba", model) ? Setup(model) : nullptr;
  if (!setup) {
    state.SkipWithError("hmba not found or not stable");
    return;
  }
  Track(state, *setup, variant);
}
BENCHMARK_CAPTURE(BM_TrackHmba, full, Variant::kFull)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackHmba, no_kicks, Variant::kNoKicks)->Arg(1)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackHmba, linear_steps_only, Variant::kLinearOnly)->Arg(1)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

// hmba with 30 um rms quadrupole offsets (seed 1, uncorrected): a change of frame at both ends
// of every quadrupole.
void BM_TrackHmbaMisaligned(benchmark::State& state) {
  LatticeModel model;
  std::unique_ptr<TrackingSetup> setup;
  if (ReadReferenceRing("hmba", model)) {
    MisalignmentInputs errors;
    errors.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
    errors.seed = 1;
    GenerateMisalignments(model, errors);
    setup = Setup(model);
  }
  if (!setup) {
    state.SkipWithError("hmba not found or not stable");
    return;
  }
  Track(state, *setup, Variant::kFull);
}
BENCHMARK(BM_TrackHmbaMisaligned)->Arg(1)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TrackTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  const std::unique_ptr<TrackingSetup> setup = Setup(model);
  if (!setup) {
    state.SkipWithError("ring not stable");
    return;
  }
  Track(state, *setup, Variant::kFull);
}
BENCHMARK(BM_TrackTenThousandPositions)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

// The one-particle path on hmba for comparison: one particle, one turn per iteration.
void BM_TrackOneParticleHmba(benchmark::State& state) {
  LatticeModel model;
  const std::unique_ptr<TrackingSetup> setup = ReadReferenceRing("hmba", model) ? Setup(model) : nullptr;
  if (!setup) {
    state.SkipWithError("hmba not found or not stable");
    return;
  }
  Vector5 p = setup->TrackPoint().orbit;
  p[0] += 1e-4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(setup->TrackOneTurn(p));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackOneParticleHmba)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zan
