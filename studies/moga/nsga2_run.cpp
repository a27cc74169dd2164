/*
 * Provides the NSGA-II calls to the rest of the program and forwards those that need pagmo to the
 * loaded module. Serving units and checking the population size work without it.
 */
#include "studies/moga/nsga2_run.h"

#include <cmath>

#include "studies/moga/nsga2_module.h"
#include "studies/moga/nsga2_unit_input.h"

namespace zan {

void ServeNsga2(const Nsga2Problem& problem, UnitDistributor& distributor) {
  distributor.Serve([&](const std::string& input, const std::atomic<bool>* stop) {
    return EvaluateNsga2Unit(problem, input, stop);
  });
}

// The lower limit also rejects zero and negative multiples of 4; 10 fails on the remainder and 12
// passes.
std::string Nsga2PopulationError(int population) {
  if (population < kNsga2MinPopulation || population % 4 != 0) {
    return "the population must be a multiple of 4 and at least " + std::to_string(kNsga2MinPopulation) +
           " (NSGA-II), not " + std::to_string(population);
  }
  return {};
}

std::string Nsga2ModuleError() {
  std::string error;
  LoadNsga2Module(error);
  return error;
}

Nsga2Result RunNsga2(const Nsga2Problem& problem, const Nsga2Options& options,
                     const std::optional<Nsga2Generation>& resume) {
  Nsga2Result result;
  // The loader writes its message straight into the result, so without a module the caller gets
  // complete false, no generation and the error.
  if (const Nsga2Functions* module = LoadNsga2Module(result.error)) return module->run(problem, options, resume);
  return result;
}

std::vector<size_t> NonDominated(const std::vector<std::vector<double>>& points) {
  std::string error;
  const Nsga2Functions* module = LoadNsga2Module(error);
  return module != nullptr ? module->nonDominated(points) : std::vector<size_t>{};
}

double Hypervolume(const std::vector<std::vector<double>>& points, const std::vector<double>& reference) {
  std::string error;
  const Nsga2Functions* module = LoadNsga2Module(error);
  return module != nullptr ? module->hypervolume(points, reference) : std::nan("");
}

}  // namespace zan
