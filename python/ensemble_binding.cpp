// Lattice.ensemble: the seeds of an error ensemble as zan ensemble computes them, on the threads
// of the work-distribution layer, returned as the records of seeds.jsonl (JSON texts, sorted by
// seed). The options are those of zan ensemble, read by the same declarations and checks.
#include <pybind11/stl.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "cli/jobs/ensemble_records.h"
#include "cli/jobs/ensemble_study_file.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "studies/distribution/unit_distribution.h"

namespace py = pybind11;

namespace zan::python {
namespace {

std::vector<std::string> RunEnsemble(const Lattice& lattice, int seeds, std::int64_t firstSeed,
                                     const std::vector<std::string>& words, int threads) {
  std::string error;
  // ParseArgs reports a bad word through error and an empty result; its text becomes the
  // ValueError.
  const std::optional<cli::ParsedArgs> args = cli::ParseArgs(words, cli::EnsembleStudyOptions(), error);
  if (!args) throw py::value_error(error);
  EnsembleDescription d;
  d.latticeFile = lattice.workspace->lattice.latticeFileName;
  d.firstSeed = firstSeed;
  d.seeds = seeds;
  std::ostringstream messages;
  if (seeds < 1) throw py::value_error("seeds must be at least 1");
  if (!cli::ReadEnsembleStudyOptions(*args, d, messages)) {
    std::string text = messages.str();
    // The messages are written as lines for a terminal; the exception text drops the final
    // newline.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw py::value_error(text);
  }
  LatticeModel design = lattice.workspace->lattice;
  // The checks and the design solution come before any seed starts, so an unusable ensemble raises
  // at once. The one reference is then shared by all seeds.
  if (const std::string problem = CheckEnsemble(design, d); !problem.empty()) throw CalculationError(problem);
  const EnsembleDesign reference = ComputeEnsembleDesign(design, d);
  if (!reference.solved) throw CalculationError("the design lattice has no periodic solution");
  // Keyed by seed because threads may finish in any order: records arriving for seeds 12, 10, 11
  // are still returned as 10, 11, 12.
  std::map<std::int64_t, std::string> records;
  std::vector<int> units;
  // Units are offsets from the first seed, not seeds: firstSeed 100 with 3 seeds gives units 0, 1,
  // 2 for seeds 100, 101, 102.
  for (int i = 0; i < seeds; ++i) units.push_back(i);
  // On Ctrl-C this call throws after the work has stopped, so the records finished by then are
  // discarded and no partial list is returned.
  RunInterruptible([&](const std::atomic<bool>& stop) {
    ThreadDistributor distributor(threads);
    UnitRunOptions options;
    options.stop = &stop;
    distributor.Run(
        units,
        [&](int unit, const std::atomic<bool>* flag) -> std::optional<std::string> {
          const EnsembleSeedResult r = RunEnsembleSeed(design, reference, d, d.firstSeed + unit, flag);
          // A seed interrupted by the flag yields no record, which keeps its incomplete result out
          // of the list.
          if (r.stopped) return std::nullopt;
          return cli::SeedRecord(r).dump();
        },
        [&](int unit, const std::string& record) { records[d.firstSeed + unit] = record; }, options);
  });
  std::vector<std::string> sorted;
  // The reference to the map entry lets the text be moved out instead of copied; records is not
  // used again.
  for (auto& [seed, record] : records) sorted.push_back(std::move(record));
  return sorted;
}

}  // namespace

void BindEnsemble(py::module_& m) {
  m.def("ensemble", &RunEnsemble, py::arg("lattice"), py::arg("seeds"), py::arg("first_seed"), py::arg("words"),
        py::arg("threads"));
}

}  // namespace zan::python
