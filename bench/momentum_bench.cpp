// The momentum scan of 41 points (dp/p = +-3 %, 40 steps) on the hmba ring and on a ring of
// 10,000 positions, with one and two threads; the window's family optimisation on hmba (two
// sextupole families towards a linear chromaticity of 1 over the default 51 points).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "core/model/element_kinds.h"
#include "core/files/lattice_reader.h"
#include "optics/momentum/momentum_families.h"
#include "optics/momentum/momentum_scan.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// 1000 FODO cells of 10 positions with bends and weak sextupoles.
LatticeModel TenThousandPositionRing() {
  LatticeBuilder b;
  b.model.glob.energy = 3.0;
  b.Add("QF", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("D", kDrift, 0.5);
  // Each of the 1000 cells holds two of these bends, so 2000 bends of 360 / 2000 = 0.18 degrees
  // close the ring at 360 degrees.
  b.AddBend("B", 1.0, 360.0 / 2000.0);
  b.Add("SF", kSextupole, 0.2).sext.k = 2.0;
  b.Add("SD", kSextupole, 0.2).sext.k = -3.0;
  // Ten entries, so 1000 repeats in RING give the 10,000 positions that the benchmark checks
  // before it scans.
  b.AddSegment("CELL", {"QF", "D", "SF", "B", "D", "QD", "D", "SD", "B", "D"});
  b.AddSegment("RING", {"1000*CELL"});
  MessageLog log;
  ExpandLattice(b.model, log);
  // A member of a local is not moved implicitly on return, so without std::move the whole model
  // would be copied.
  return std::move(b.model);
}

// Timing loop shared by both scan benchmarks. The benchmark argument sets the thread count, and
// the same model is scanned again in each iteration, so building or reading it stays outside the
// measurement.
void Scan(benchmark::State& state, LatticeModel& model, double range) {
  MomentumScanOptions o;
  o.steps = 40;
  o.rangePercent = range;
  o.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MomentumScan scan = RunMomentumScan(model, o);
    benchmark::DoNotOptimize(scan.values.data());
  }
}

// False means that the state is already marked as skipped, so the caller must return without
// entering its timing loop. The checks short-circuit: a missing file is never read and an
// unreadable one never expanded, and all three failures give the same message.
bool ReadHmba(LatticeModel& model, benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(ZAN_SHARED_DIR) / "lattices" / "hmba.zan";
  MessageLog log;
  if (!std::filesystem::exists(file) || !ReadLatticeFile(file, model, log) || !ExpandLattice(model, log)) {
    state.SkipWithError("hmba.zan not found");
    return false;
  }
  return true;
}

void BM_MomentumScanHmba(benchmark::State& state) {
  LatticeModel model;
  if (ReadHmba(model, state)) Scan(state, model, 3.0);
}
// Real time is reported because the CPU time of the main thread alone would leave out work done on
// other threads.
BENCHMARK(BM_MomentumScanHmba)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MomentumScanTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  if (model.LatticeCount() != 10000) {
    state.SkipWithError("ring did not expand");
    return;
  }
  Scan(state, model, 3.0);
}
BENCHMARK(BM_MomentumScanTenThousandPositions)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MomentumOptimiseHmba(benchmark::State& state) {
  LatticeModel start;
  if (!ReadHmba(start, state)) return;
  MessageLog log;
  MomentumScanOptions o;
  o.threads = static_cast<int>(state.range(0));
  long evaluations = 0;
  for (auto _ : state) {
    // Each iteration optimises a fresh copy, so that it starts from the file's strengths and not
    // from the previous result. The copy, the first scan and the knob set-up are part of the
    // measured time.
    LatticeModel model = start;
    MomentumScan scan = RunMomentumScan(model, o);
    std::vector<MomentumKnob> knobs = MomentumKnobs(model, log);
    // Includes the first sextupole knob with a positive base and the first with a zero or negative
    // one. With bases 2, -3 and 1, the first two are taken and the third is left as it was.
    bool f = false, d = false;
    for (MomentumKnob& k : knobs) {
      if (model.latticeElements[static_cast<size_t>(k.element)].kind != kSextupole) continue;
      bool& taken = k.base > 0 ? f : d;
      if (!taken) k.included = taken = true;
    }
    MomentumTargets targets;
    SetTargetOrigins(targets, scan);
    CheckQuantity(targets, kMomQx, true);
    CheckQuantity(targets, kMomQy, true);
    // A chromaticity of 1 shifts the tune by 0.01 per percent of momentum deviation, hence 0.01
    // for the linear coefficient.
    targets.coefficients[kMomQx][1] = 0.01;
    targets.coefficients[kMomQy][1] = 0.01;
    PowellControl control;
    evaluations += OptimizeFamilies(model, scan, targets, 1, knobs, control, log).evaluations;
  }
  // The sum over all iterations is divided by their number, which gives the mean evaluations per
  // optimisation.
  state.counters["evaluations"] = benchmark::Counter(static_cast<double>(evaluations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MomentumOptimiseHmba)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zan
