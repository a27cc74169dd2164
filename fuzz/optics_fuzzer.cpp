// Any text that reads and expands into a lattice goes through the linear optics as the command
// line runs them (periodic and symmetric solutions, momentum mode with kicks, closed orbit,
// sampled curves, parameter table and the output texts) without a crash, a hang or undefined
// behaviour. The texts are built in memory; nothing is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "fuzz/fuzz_log.h"
#include "optics/solution/closed_orbit.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_output_text.h"
#include "optics/solution/optics_run.h"
#include "optics/output/optics_table_export.h"
#include "optics/parameters/parameter_table.h"
#include "optics/maps/undulator_poles.h"

namespace {

// Keeps each input to milliseconds: larger expansions only repeat the same maps. An undulator
// is mapped period by period, so its periods count as positions.
constexpr double kMaxFuzzPositions = 2000.0;
constexpr double kMaxFuzzSamplingSteps = 2000.0;

double MapSteps(const zan::LatticeModel& model) {
  double steps = model.LatticeCount();
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int element = model.lattice[static_cast<std::size_t>(j)].element;
    if (element < 0 || element >= static_cast<int>(model.latticeElements.size())) continue;
    const zan::Element& e = model.latticeElements[static_cast<std::size_t>(element)];
    if (e.kind == zan::kUndulator && e.undulator.period > 0.0) {
      steps += std::min(e.length / e.undulator.period, zan::kMaxUndulatorPeriods);
    }
  }
  return steps;
}

// Every output of column 0 of the last run, built and dropped.
void BuildOutputs(const zan::OpticsSession& session, const zan::LatticeModel& model, bool nonlinear) {
  const zan::OpticsTable& table = session.table;
  zan::FineSamplingOptions sampling;
  sampling.sMax = table.columns[0].back()[zan::kRowS];
  sampling.ds = (sampling.sMax - sampling.sMin) / kMaxFuzzSamplingSteps;
  const std::vector<zan::SamplePoint> points = zan::FineSampling(table, 0, model, nonlinear, sampling);
  const zan::LatticeSummary& summary = table.summaries[0];
  std::size_t total = zan::LatticeParameterText(summary, model).size();
  total += zan::LatticeParameterHtml(summary, model, "fuzz").size();
  total += zan::BetaText(table, model, points, sampling).size();
  total += zan::MagnetText(model).size();
  for (zan::TableFormat format : {zan::TableFormat::kTfs, zan::TableFormat::kCsv, zan::TableFormat::kJson}) {
    for (int column = 0; column < table.columnCount; ++column) {
      total += zan::OpticsTableText(table, model, format, column).size();
    }
  }
  for (int location : {0, model.LatticeCount() / 2, model.LatticeCount()}) {
    total += zan::ParameterTable(table, session.options, model, location).size();
  }
  static_cast<void>(total);
}

// One run from the start `choice` with the command line's settings.
void RunOptics(zan::LatticeModel& model, int choice, bool momentum, bool nonlinear) {
  zan::OpticsSession session;
  const int start = zan::SelectStart(session.options, model, choice);
  session.state.nonlinearKicks = nonlinear;
  session.options.momentumMode = momentum;
  session.options.momentumSetting = momentum ? 0.5 : 0.0;  // d [%]
  model.glob.initialOptics.dpp = 0.0;
  zan::AllocateOpticsTable(session.table, model);
  zan::OpticsRun(session, model, start);
  BuildOutputs(session, model, nonlinear);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zan::LatticeModel model;
  // Side files named by the input are looked for in a directory that does not exist.
  model.workingDirectory = "/nonexistent-zan-fuzz/";
  zan::MessageLog log;
  zan::DiscardingLogSink sink;
  log.SetSink(&sink);
  zan::ReadLattice(text, model, log);
  if (!zan::ExpandLattice(model, log) || !(MapSteps(model) <= kMaxFuzzPositions)) return 0;

  RunOptics(model, zan::kStartPeriodic, false, false);
  RunOptics(model, zan::kStartSymmetric, false, false);
  RunOptics(model, zan::kStartPeriodic, true, true);

  zan::OpticsState state;
  state.nonlinearKicks = true;
  model.glob.initialOptics.dpp = 0.001;
  zan::FindClosedOrbit(state, model, zan::kPropagateOrbit, 0.001);
  return 0;
}
