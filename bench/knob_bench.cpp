// One knob change on a ring of 10,000 positions, as a slider step does it: the value written
// into the lattice (an element's strength, or a variable with the expressions that depend on
// it re-evaluated) and the periodic optics run again. Dragging a slider stays fluid when this
// takes well under 10 ms.
#include <benchmark/benchmark.h>

#include "core/files/lattice_reader.h"
#include "optics/knobs/knob.h"
#include "optics/knobs/knob_optics_run.h"

namespace zan {
namespace {

// 1000 cells of 10 positions; the defocusing quadrupoles and the sextupoles take their
// strengths from a chain of variables, so that a variable knob re-evaluates expressions.
constexpr const char* kRing =
    "Energy = 3;\n"
    "KF = 1.2;\n"
    "KD = -KF;\n"
    "QF : Quadrupole, L = 0.2, K = 1.2;\n"
    "QD : Quadrupole, L = 0.2, K = KD;\n"
    "D  : Drift, L = 0.5;\n"
    "B  : Bending, L = 1.0, T = 0.18;\n"
    "SF : Sextupole, L = 0.2, K = 2, N = 4;\n"
    "SD : Sextupole, L = 0.2, K = -3, N = 4;\n"
    "CELL : QF, D, SF, B, D, QD, D, SD, B, D;\n"
    "BLOCK : 100*CELL;\n"
    "RING : 10*BLOCK;\n";

class NoLog : public LogSink {
 public:
  void AddLine(const std::string&) override {}
};

void KnobChange(benchmark::State& state, const char* name, bool variable) {
  LatticeModel model;
  MessageLog log;
  NoLog quiet;
  log.SetSink(&quiet);
  ReadAndExpandLattice("ring.zan", kRing, model, log);
  if (model.LatticeCount() != 10000) state.SkipWithError("ring did not expand");
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  OpticsRun(session, model, SelectStart(session.options, model, kStartPeriodic));
  OpticsKnobOwner owner(session, model);
  KnobBank bank(model, log, owner);
  bank.SetCount(1);
  const KnobConnect connected = variable ? bank.ConnectVariable(1, VariableIndex(model, name))
                                         : bank.ConnectElement(1, ElementIndex(model.latticeElements, name));
  if (!connected.connected) state.SkipWithError("knob not connected");
  const double start = bank.Knob(1).value;
  int step = 0;
  for (auto _ : state) {
    // Small slider steps back and forth, so that every change is applied.
    bank.SetValue(1, start * (1.0 + 1e-3 * (++step % 2)), true);
  }
  if (!model.flags.periodicFound) state.SkipWithError("no periodic solution");
  state.counters["positions"] = model.LatticeCount();
  state.counters["runs"] = owner.Runs();
}

void BM_ElementKnobChange(benchmark::State& state) { KnobChange(state, "QF", false); }
void BM_VariableKnobChange(benchmark::State& state) { KnobChange(state, "KF", true); }
BENCHMARK(BM_ElementKnobChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariableKnobChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
