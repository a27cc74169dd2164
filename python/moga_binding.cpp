// Lattice.moga: the multi-objective optimisation of zan moga on this lattice, on the threads of
// the work-distribution layer, kept in memory: returns front.json's object with the records of
// every evaluation added as "evaluations". The options are those of zan moga, read by the same
// declarations and checks.
#include <pybind11/stl.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "cli/jobs/moga_run.h"
#include "cli/jobs/moga_study.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "studies/distribution/unit_distribution.h"
#include "studies/moga/nsga2_run.h"

namespace py = pybind11;

namespace zan::python {
namespace {

using Json = nlohmann::ordered_json;

std::string RunMoga(const Lattice& lattice, const std::vector<std::string>& words, int threads) {
  std::string error;
  const std::optional<cli::ParsedArgs> args = cli::ParseArgs(words, cli::MogaStudyOptions(), error);
  if (!args) throw py::value_error(error);
  cli::MogaDescription d;
  std::ostringstream messages;
  const LatticeModel& model = lattice.workspace->lattice;
  if (!cli::ReadMogaDescription(*args, model, d, messages)) {
    std::string text = messages.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw py::value_error(text);
  }
  d.spec.latticeFile = model.latticeFileName;  // its folder holds any side files
  std::optional<MogaProblem> problem = MogaProblem::Make(model, d.spec, error);
  if (!problem) {
    if (error == kMogaNoPeriodicSolution) throw CalculationError(error);
    throw py::value_error(error);
  }
  if (const std::string missing = Nsga2ModuleError(); !missing.empty()) throw CalculationError(missing);
  const Nsga2Problem nsga2 = cli::Nsga2Of(*problem);
  std::vector<Json> records;
  cli::MogaRun run;
  cli::MogaRunHooks hooks;
  hooks.recorded = [&records](const Json& record) { records.push_back(record); };
  RunInterruptible([&](const std::atomic<bool>& stop) {
    ThreadDistributor distributor(threads);
    run = cli::RunMogaStudy(*problem, nsga2, d, distributor, &stop, hooks);
  });
  // Only the stop flag ends a run early, and Ctrl-C has raised KeyboardInterrupt then.
  if (!run.complete) throw CalculationError("the optimisation was stopped");
  Json result = cli::MogaFrontJson(*problem, run, records);
  result["evaluations"] = records;
  return result.dump();
}

}  // namespace

void BindMoga(py::module_& m) {
  m.def("moga", &RunMoga, py::arg("lattice"), py::arg("words"), py::arg("threads"));
}

}  // namespace zan::python
