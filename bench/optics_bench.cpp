// The linear optics engine: a whole OpticsRun (periodic solution and tabulation with flags 7)
// on a ring of 10,000 positions (also with a fresh session per run) and on the reference rings, one pass with flags 1, and a
// closed-orbit search with misaligned quadrupoles and sextupole kicks.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_lattices.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/solution/optics_run.h"
#include "optics/solution/propagation.h"

namespace zan {
namespace {

void PeriodicRun(benchmark::State& state, LatticeModel& model, bool nonlinear) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  for (auto _ : state) {
    const OpticsRunReport report = OpticsRun(session, model, 0);
    benchmark::DoNotOptimize(report);
  }
  if (!session.table.summaries[0].solved) state.SkipWithError("no periodic solution");
  state.SetItemsProcessed(state.iterations() * model.LatticeCount());
  state.counters["positions"] = model.LatticeCount();
}

void BM_OpticsRunTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  if (model.LatticeCount() != 10000) state.SkipWithError("ring did not expand");
  PeriodicRun(state, model, state.range(0) != 0);
}
BENCHMARK(BM_OpticsRunTenThousandPositions)->Arg(0)->Arg(1)->ArgName("nonlinear")->Unit(benchmark::kMillisecond);

// One optics call of a script, in the library alone: a fresh session and table, the start
// choice and the run, as cli::RunOpticsJob makes them for zan optics and the Python module
// (bench/python_optics_bench.py times the module on the same ring).
void BM_OpticsJobTenThousandPositions(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  for (auto _ : state) {
    OpticsSession session;
    session.state.nonlinearKicks = state.range(0) != 0;
    AllocateOpticsTable(session.table, model);
    const int start = SelectStart(session.options, model, kStartPeriodic);
    const OpticsRunReport report = OpticsRun(session, model, start);
    benchmark::DoNotOptimize(report);
    if (report.AnyFailed()) state.SkipWithError("no periodic solution");
  }
}
BENCHMARK(BM_OpticsJobTenThousandPositions)->Arg(0)->Arg(1)->ArgName("nonlinear")->Unit(benchmark::kMillisecond);

// The shared reference rings (skipped when ZAN_SHARED_DIR is absent), with sextupole kicks on.
void BM_OpticsRunReferenceRing(benchmark::State& state, const std::string& name) {
  LatticeModel model;
  if (!ReadReferenceRing(name, model)) {
    state.SkipWithError(("reference lattice not found: " + name).c_str());
    return;
  }
  PeriodicRun(state, model, true);
}
BENCHMARK_CAPTURE(BM_OpticsRunReferenceRing, dba, std::string("dba"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpticsRunReferenceRing, fodo10, std::string("fodo10"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpticsRunReferenceRing, fodo20, std::string("fodo20"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpticsRunReferenceRing, hmba, std::string("hmba"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpticsRunReferenceRing, thomx, std::string("thomx"))->Unit(benchmark::kMicrosecond);

// One pass with flags 1, the cost of a one-turn matrix.
void BM_OnePassOpticsOnly(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  OpticsState st;
  for (auto _ : state) {
    ResetOpticsState(st, model.glob);
    for (int j = 1; j <= model.LatticeCount(); ++j) ApplyElement(st, model, j, kPropagateOptics, 0.0);
    benchmark::DoNotOptimize(st.accumulatedMatrix);
  }
  state.SetItemsProcessed(state.iterations() * model.LatticeCount());
}
BENCHMARK(BM_OnePassOpticsOnly)->Unit(benchmark::kMillisecond);

// Closed orbit with every quadrupole displaced and rolled by a few 10 um / 100 urad (a fixed
// pseudo-random pattern) and the sextupole kicks on, flags 16 as the orbit window uses it.
void BM_FindClosedOrbitMisaligned(benchmark::State& state) {
  LatticeModel model = TenThousandPositionRing();
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0 - 0.5;
  };
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int kind = model.latticeElements[static_cast<size_t>(model.lattice[j].element)].kind;
    if (kind != kQuadrupole) continue;
    model.lattice[j].dx = 40e-6 * next();
    model.lattice[j].dy = 40e-6 * next();
    model.lattice[j].roll = 200e-6 * next();
  }
  OpticsState st;
  st.nonlinearKicks = true;
  int iterations = 0;
  bool found = true;
  for (auto _ : state) {
    model.glob.initialOptics.orbitInitial = {};
    const ClosedOrbitResult r = FindClosedOrbit(st, model, kPropagateOrbit, 0.0);
    iterations = r.iterations;
    found = found && r.found;
  }
  if (!found) state.SkipWithError("no closed orbit");
  state.counters["newton_iterations"] = iterations;
}
BENCHMARK(BM_FindClosedOrbitMisaligned)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
