// Optics matching: one MatchStep (values and finite-difference sensitivities, 1 + 6 optics
// evaluations, each a pass for the periodic solution and a pass over the section) with 4
// targets and 6 knobs on a ring of 10,000 positions.
#include <benchmark/benchmark.h>

#include "core/expansion/expansion.h"
#include "optics/matching/match.h"
#include "optics/matching/match_knobs.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// 1000 FODO cells of 10 positions in two quadrupole families of two cells each.
LatticeModel TenThousandPositionRing() {
  LatticeBuilder b;
  b.model.glob.energy = 3.0;
  b.Add("QF1", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD1", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("QF2", kQuadrupole, 0.2).quad.k = 1.21;
  b.Add("QD2", kQuadrupole, 0.2).quad.k = -1.19;
  b.Add("D", kDrift, 0.5);
  b.Add("DS", kDrift, 0.2);
  b.AddBend("B", 1.0, 360.0 / 2000.0);
  b.AddSegment("CELLA", {"QF1", "D", "DS", "B", "D", "QD1", "D", "DS", "B", "D"});
  b.AddSegment("CELLB", {"QF2", "D", "DS", "B", "D", "QD2", "D", "DS", "B", "D"});
  b.AddSegment("RING", {"500*CELLA", "500*CELLB"});
  MessageLog log;
  ExpandLattice(b.model, log);
  return std::move(b.model);
}

void BM_MatchStep(benchmark::State& state) {
  const LatticeModel ring = TenThousandPositionRing();
  if (ring.LatticeCount() != 10000) state.SkipWithError("ring did not expand");
  MatchSettings s;
  s.points.startKind = MatchStartKind::kPeriodic;
  s.points.match = ring.LatticeCount();
  for (int i : {kMatchBetaX, kMatchBetaY, kMatchTuneX, kMatchTuneY}) s.selected[static_cast<size_t>(i)] = true;
  s.targets[kMatchBetaX] = 10.0;
  s.targets[kMatchBetaY] = 5.0;
  s.targets[kMatchTuneX] = 260.3;
  s.targets[kMatchTuneY] = 250.2;
  for (const char* name : {"QF1", "QD1", "QF2", "QD2", "D", "DS"}) {
    s.knobs.push_back(ElementIndex(ring.latticeElements, name));
  }
  for (auto _ : state) {
    state.PauseTiming();
    LatticeModel model = ring;
    MatchRun run(model, s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run.Step());
    if (run.Outcome() == MatchOutcome::kSolutionLost) state.SkipWithError("no periodic solution");
  }
  state.counters["positions"] = ring.LatticeCount();
  state.counters["evaluations"] = 1 + static_cast<double>(s.knobs.size());
}
BENCHMARK(BM_MatchStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
