// NSGA-II (Deb et al., IEEE Trans. Evol. Comput. 6 (2002) 182) from the pagmo2 library, driven
// one generation at a time with a batch evaluator that hands every decision vector of a batch
// to the work-distribution layer as one unit. A unit's result is a JSON object text holding
// at least "fitness" (the values to minimise); the rest is what the caller records. Results
// are recorded in the batch's order whatever the order they finish in, and generation g's
// algorithm seed follows from the run's seed and g alone, so a run resumed from the population
// of its last complete generation continues exactly as the uninterrupted run.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "studies/distribution/unit_distribution.h"

namespace zan {

struct Nsga2Problem {
  std::vector<double> lower, upper;  // bounds of the decision variables
  int objectives = 2;
  // The result text of one decision vector; nothing when `stop` ended it.
  std::function<std::optional<std::string>(const std::vector<double>& x, const std::atomic<bool>* stop)> evaluate;
};

struct Nsga2Individual {
  std::vector<double> x, f;  // decision vector and the values minimised
};

// A population after a complete generation; generation 0 is the evaluated initial one.
struct Nsga2Generation {
  int generation = 0;
  std::vector<Nsga2Individual> population;
};

// The smallest population NSGA-II takes; it must also be a multiple of 4.
inline constexpr int kNsga2MinPopulation = 8;

struct Nsga2Options {
  int population = kNsga2MinPopulation;
  int generations = 1;  // generations after the initial population
  unsigned seed = 0;
  // Decision vectors that open the initial population (the starting design, say); random
  // vectors within the bounds fill the rest.
  std::vector<std::vector<double>> initial;
  UnitDistributor* distributor = nullptr;
  const std::atomic<bool>* stop = nullptr;  // no evaluation starts once it is set
  // Every evaluated decision vector in batch order: its generation, its index among all the
  // run's evaluations (generation * population + position in the batch), x and the result text.
  std::function<void(int generation, long index, const std::vector<double>& x, const std::string& result)> evaluated;
  // After every complete generation.
  std::function<void(const Nsga2Generation& done)> generationDone;
  // Evaluations done of the current batch.
  std::function<void(int done, int total)> progress;
};

struct Nsga2Result {
  bool complete = false;  // false when stopped; `last` is then the last complete generation
  std::optional<Nsga2Generation> last;
  std::string error;      // why the run could not start (the optimisation module is missing)
};

// Where the distributor does not gather (an MPI worker rank): evaluates the decision vectors
// of every batch the gathering process's RunNsga2 hands out, until it ends the run.
void ServeNsga2(const Nsga2Problem& problem, UnitDistributor& distributor);

// Empty when the population size suits NSGA-II, else why not.
std::string Nsga2PopulationError(int population);

// Empty when the optimisation module that runs NSGA-II can be loaded, else why not. The
// three functions below need it: without it RunNsga2 returns `error`, NonDominated an empty
// list and Hypervolume NaN.
std::string Nsga2ModuleError();

// Runs the initial population (unless `resume` gives a complete generation) and the
// generations up to options.generations.
Nsga2Result RunNsga2(const Nsga2Problem& problem, const Nsga2Options& options,
                     const std::optional<Nsga2Generation>& resume = std::nullopt);

// The positions of the non-dominated points (all objectives minimised), in their order.
std::vector<size_t> NonDominated(const std::vector<std::vector<double>>& points);

// The hypervolume dominated by `points` up to `reference` (all objectives minimised); points
// not strictly below the reference in every objective add nothing.
double Hypervolume(const std::vector<std::vector<double>>& points, const std::vector<double>& reference);

}  // namespace zan
