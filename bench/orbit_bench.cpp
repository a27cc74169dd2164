// Orbit study: misalignments and the closed orbit of a ring of 10,000 positions, the response
// matrix with its SVD for growing numbers of monitors and correctors, and a whole correction of
// the hmba ring with misaligned quadrupoles.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_lattices.h"
#include "studies/orbit/orbit_study.h"

namespace zan {
namespace {

// FODO cells with two monitors (MON) and a corrector of each plane (CH, CV) per cell.
LatticeModel CorrectedRing(int cells) {
  LatticeBuilder b;
  b.model.glob.energy = 3.0;
  b.Add("QF", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("D", kDrift, 0.5);
  b.AddBend("B", 1.0, 360.0 / (2.0 * cells));
  b.Add("MON", kMonitor, 0.0);
  b.Add("CH", kHCorrector, 0.0);
  b.Add("CV", kVCorrector, 0.0);
  b.AddSegment("CELL", {"QF", "MON", "CH", "D", "B", "D", "CV", "QD", "MON", "D", "B", "D"});
  b.AddSegment("RING", {std::to_string(cells) + "*CELL"});
  MessageLog log;
  ExpandLattice(b.model, log);
  return std::move(b.model);
}

MisalignmentInputs Errors(std::int64_t seed) {
  MisalignmentInputs in;
  in.elementDx = in.elementDy = 30e-6;
  in.seed = seed;
  return in;
}

void BM_MisalignAndClosedOrbit(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  std::int64_t seed = 0;
  for (auto _ : state) {
    study.SetMisalignments(Errors(++seed));
    benchmark::DoNotOptimize(study.Statistics(OrbitStatisticsMode::kAll));
  }
}
BENCHMARK(BM_MisalignAndClosedOrbit)->Unit(benchmark::kMillisecond);

// state.range(0) cells: 2 monitors and 1 corrector per plane each.
void BM_ResponseMatrixAndSvd(benchmark::State& state) {
  LatticeModel model = CorrectedRing(static_cast<int>(state.range(0)));
  OrbitStudy study(model, OrbitMode::kOrbit);
  for (auto _ : state) {
    study.SelectStart(kStartPeriodic);  // marks the response invalid
    benchmark::DoNotOptimize(study.EnsureResponse());
  }
}
BENCHMARK(BM_ResponseMatrixAndSvd)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CorrectHmba(benchmark::State& state) {
  LatticeModel model;
  if (!ReadReferenceRing("hmba", model)) {
    state.SkipWithError("shared lattices not found");
    return;
  }
  std::string error;
  AddCorrectorsAtMonitors(model, error);
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  MisalignmentInputs in;
  in.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
  for (auto _ : state) {
    study.ZeroCorrectors();
    in.seed = 7;
    study.SetMisalignments(in);
    benchmark::DoNotOptimize(study.Correct());
  }
}
BENCHMARK(BM_CorrectHmba)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
