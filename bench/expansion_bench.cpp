// Expansion of a ring of 10,000 positions: eight arcs (a straight and 124 cells), four of them
// walked backwards, with monitors and correctors named MON, CH and CV that get elements of their own.
#include <benchmark/benchmark.h>

#include "core/expansion/expansion.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

LatticeModel TenThousandPositions() {
  LatticeBuilder b;
  b.Add("D1", kDrift, 0.25);
  b.Add("D2", kDrift, 0.35);
  b.Add("QF", kQuadrupole, 0.2).quad.k = 0.8;
  b.Add("QD", kQuadrupole, 0.4).quad.k = -0.8;
  b.AddBend("B", 2.0, 360.0 / 992.0);
  b.Add("SF", kSextupole, 0.2);
  b.Add("SD", kSextupole, 0.2);
  b.Add("BPM", kMonitor);
  b.Add("G", kGirder);
  b.Add("MON", kMonitor);
  b.Add("CH", kHCorrector);
  b.Add("CV", kVCorrector);
  b.AddSegment("CELL", {"G", "QF", "D1", "SF", "B", "SD", "D2", "QD", "BPM", "G"});      // 10 positions
  b.AddSegment("STRAIGHT", {"MON", "D2", "CH", "D2", "CV", "D2", "MON", "2*D1", "D2"});  // 10 positions
  b.AddSegment("ARC", {"STRAIGHT", "124*CELL"});                                         // 1250 positions
  b.AddSegment("RING", {"4*ARC", "-4*ARC"});
  return std::move(b.model);
}

void BM_ExpandTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositions();
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  for (auto _ : state) {
    ExpandLattice(model, log);
    benchmark::DoNotOptimize(model.lattice.data());
  }
  if (model.LatticeCount() != 10000 || !sink.lines.empty()) {
    state.SkipWithError("the benchmark lattice did not expand to 10000 positions");
  }
  state.SetItemsProcessed(state.iterations() * model.LatticeCount());
}
BENCHMARK(BM_ExpandTenThousandPositions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zan
