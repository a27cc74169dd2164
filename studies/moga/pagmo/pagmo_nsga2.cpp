// The NSGA-II module (zan_nsga2.so): the functions of studies/moga/nsga2_run.h that need
// pagmo2, opened by the library only when an optimisation runs (see nsga2_module.h).
#include "studies/moga/nsga2_module.h"
#include "studies/moga/nsga2_unit_input.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <utility>

#include <nlohmann/json.hpp>
#include <pagmo/algorithms/nsga2.hpp>
#include <pagmo/bfe.hpp>
#include <pagmo/population.hpp>
#include <pagmo/problem.hpp>
#include <pagmo/types.hpp>
#include <pagmo/utils/generic.hpp>
#include <pagmo/utils/hypervolume.hpp>
#include <pagmo/utils/multi_objective.hpp>

namespace zan {
namespace {

// Ends pagmo's evolve from inside the batch evaluator when the stop flag is set.
struct BatchStopped : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};

std::vector<double> FitnessOf(const std::string& result, int objectives) {
  const nlohmann::json j = nlohmann::json::parse(result);
  std::vector<double> f = j.at("fitness").get<std::vector<double>>();
  f.resize(static_cast<size_t>(objectives), 0.0);
  return f;
}

// The problem as pagmo sees it. Single evaluations (which NSGA-II does not make when a batch
// evaluator is set) go straight to the problem.
struct PagmoProblem {
  // Not owned: pagmo copies this object, and the copies share the caller's problem, which must
  // outlive them.
  const Nsga2Problem* problem = nullptr;

  pagmo::vector_double fitness(const pagmo::vector_double& x) const {
    const std::optional<std::string> result = problem->evaluate(x, nullptr);
    return FitnessOf(*result, problem->objectives);
  }
  std::pair<pagmo::vector_double, pagmo::vector_double> get_bounds() const { return {problem->lower, problem->upper}; }
  pagmo::vector_double::size_type get_nobj() const { return static_cast<pagmo::vector_double::size_type>(problem->objectives); }
  std::string get_name() const { return "ZAN problem"; }
};

// What the batch evaluator needs of the run; shared by the copies pagmo makes of it.
struct BatchContext {
  const Nsga2Problem* problem = nullptr;
  const Nsga2Options* options = nullptr;
  // RunPagmoNsga2 sets this before each batch, since pagmo passes the evaluator no generation
  // number.
  int generation = 0;
};

// A pagmo batch evaluator over the work-distribution layer: each decision vector of the batch
// is one unit.
struct DistributedBfe {
  // Shared rather than copied, so that a generation set by RunPagmoNsga2 also reaches the copies
  // held inside pagmo.
  std::shared_ptr<BatchContext> context;

  // Splits the flat vector dvs into units of nx numbers, has the distributor evaluate them and
  // joins the fitness values in the same order, as pagmo expects. With nx = 3, unit 2 covers
  // entries 6 to 8.
  pagmo::vector_double operator()(const pagmo::problem& p, const pagmo::vector_double& dvs) const {
    const BatchContext& c = *context;
    const size_t nx = p.get_nx();
    const size_t count = dvs.size() / nx;
    auto decision = [&](size_t unit) {
      const auto first = dvs.begin() + static_cast<std::ptrdiff_t>(unit * nx);
      return std::vector<double>(first, first + static_cast<std::ptrdiff_t>(nx));
    };
    std::vector<std::string> inputs;
    for (size_t i = 0; i < count; ++i) inputs.push_back(Nsga2UnitInput(decision(i)));
    std::vector<std::optional<std::string>> results(count);
    size_t recorded = 0;  // results before this position have been handed on, in batch order
    // One batch of population vectors is run per generation, so the indices continue without gaps:
    // with a population of 8, generation 3 covers 24 to 31.
    const long firstIndex = static_cast<long>(c.generation) * c.options->population;
    UnitRunOptions run;
    run.stop = c.options->stop;
    run.progress = c.options->progress;
    const int delivered = c.options->distributor->RunBatch(
        inputs, [&](const std::string& input, const std::atomic<bool>* stop) { return EvaluateNsga2Unit(*c.problem, input, stop); },
        [&](int unit, const std::string& result) {
          results[static_cast<size_t>(unit)] = result;
          // Results may arrive in any order, but only the unbroken run from the start is handed
          // on. If units finish as 2, 0, 1, the first arrival hands on nothing, the second unit 0,
          // and the third units 1 and 2.
          for (; recorded < count && results[recorded]; ++recorded) {
            if (c.options->evaluated) {
              c.options->evaluated(c.generation, firstIndex + static_cast<long>(recorded), decision(recorded),
                                   *results[recorded]);
            }
          }
        },
        run);
    // An incomplete batch has no fitness for some vectors, so pagmo cannot go on; the exception
    // leaves evolve and is caught in RunPagmoNsga2.
    if (delivered < static_cast<int>(count)) throw BatchStopped();
    pagmo::vector_double fitness;
    for (const std::optional<std::string>& r : results) {
      const std::vector<double> f = FitnessOf(*r, c.problem->objectives);
      fitness.insert(fitness.end(), f.begin(), f.end());
    }
    return fitness;
  }
  std::string get_name() const { return "ZAN work distribution"; }
};

// The algorithm seed of generation g: a SplitMix64 step of the run's seed and g, so that each
// generation's random choices depend on nothing but these two.
unsigned GenerationSeed(unsigned seed, int generation) {
  // The seed fills the upper 32 bits and the generation the lower ones, so different pairs start
  // from different values before mixing.
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32) + static_cast<std::uint64_t>(generation) +
                    0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<unsigned>((z ^ (z >> 31)) & 0xffffffffu);
}

Nsga2Generation Snapshot(const pagmo::population& pop, int generation) {
  Nsga2Generation g;
  g.generation = generation;
  for (size_t i = 0; i < pop.size(); ++i) g.population.push_back({pop.get_x()[i], pop.get_f()[i]});
  return g;
}

// Calls evolve for one generation at a time, so that each generation can have its own seed,
// snapshot and callback. After a stop, result.last still holds the last complete generation; it is
// empty if the initial batch was interrupted.
Nsga2Result RunPagmoNsga2(const Nsga2Problem& problem, const Nsga2Options& options,
                          const std::optional<Nsga2Generation>& resume) {
  Nsga2Result result;
  const pagmo::problem prob{PagmoProblem{&problem}};
  auto context = std::make_shared<BatchContext>();
  context->problem = &problem;
  context->options = &options;
  const pagmo::bfe bfe{DistributedBfe{context}};
  try {
    pagmo::population pop;
    if (resume) {
      pop = pagmo::population(prob, 0u, options.seed);
      // Passing the stored f along with x spares a new evaluation, and keeping the stored order
      // lets the resumed run select as the uninterrupted one would.
      for (const Nsga2Individual& i : resume->population) pop.push_back(i.x, i.f);
      result.last = *resume;
    } else {
      context->generation = 0;
      pop = pagmo::population(prob, 0u, options.seed);
      std::mt19937 random(options.seed);
      pagmo::vector_double dvs;
      for (int i = 0; i < options.population; ++i) {
        // The given vectors come first and random ones fill up: 2 given vectors in a population of
        // 8 leave 6 random. Given vectors beyond the population size are not used.
        const pagmo::vector_double x = static_cast<size_t>(i) < options.initial.size()
                                           ? options.initial[static_cast<size_t>(i)]
                                           : pagmo::random_decision_vector(prob, random);
        dvs.insert(dvs.end(), x.begin(), x.end());
      }
      // The whole initial population is evaluated as one batch, and its individuals are then added
      // with their known fitness, so pagmo does not evaluate them singly.
      const pagmo::vector_double f = bfe(prob, dvs);
      const size_t nx = problem.lower.size(), nf = static_cast<size_t>(problem.objectives);
      for (size_t i = 0; i < static_cast<size_t>(options.population); ++i) {
        pop.push_back(pagmo::vector_double(dvs.begin() + static_cast<std::ptrdiff_t>(i * nx),
                                           dvs.begin() + static_cast<std::ptrdiff_t>((i + 1) * nx)),
                      pagmo::vector_double(f.begin() + static_cast<std::ptrdiff_t>(i * nf),
                                           f.begin() + static_cast<std::ptrdiff_t>((i + 1) * nf)));
      }
      result.last = Snapshot(pop, 0);
      if (options.generationDone) options.generationDone(*result.last);
    }
    const double mutation = 1.0 / static_cast<double>(problem.lower.size());  // one variable per child
    // Starts after the last complete generation. If a resumed run has already reached
    // options.generations, the loop does nothing and the run counts as complete.
    for (int g = result.last->generation + 1; g <= options.generations; ++g) {
      context->generation = g;
      // The arguments are one generation, crossover probability 0.95 with distribution index 10,
      // and mutation probability with distribution index 50. Four variables give a mutation
      // probability of 0.25 each.
      pagmo::nsga2 nsga2(1u, 0.95, 10.0, mutation, 50.0, GenerationSeed(options.seed, g));
      nsga2.set_bfe(bfe);
      // If a stop throws here, neither pop nor result.last has been changed.
      pop = nsga2.evolve(pop);
      result.last = Snapshot(pop, g);
      if (options.generationDone) options.generationDone(*result.last);
    }
    result.complete = true;
  } catch (const BatchStopped&) {
    result.complete = false;
  }
  return result;
}

std::vector<size_t> PagmoNonDominated(const std::vector<std::vector<double>>& points) {
  // pagmo's sorting requires at least two points; a single point is non-dominated, and an empty
  // list gives an empty result.
  if (points.size() < 2) {
    std::vector<size_t> all(points.size());
    std::iota(all.begin(), all.end(), size_t{0});
    return all;
  }
  const pagmo::fnds_return_type sorted = pagmo::fast_non_dominated_sorting(points);
  std::vector<size_t> front;
  for (const pagmo::pop_size_t i : std::get<0>(sorted).front()) front.push_back(static_cast<size_t>(i));
  // Restores the order of the input positions, which the front need not follow.
  std::sort(front.begin(), front.end());
  return front;
}

// For the points (1, 2) and (3, 1) with reference (4, 4), the first covers 6 and the second adds
// 1, giving 7.
double PagmoHypervolume(const std::vector<std::vector<double>>& points, const std::vector<double>& reference) {
  std::vector<pagmo::vector_double> inside;
  for (const std::vector<double>& p : points) {
    // A point of another dimension, or with a NaN coordinate, fails this test and is left out.
    bool below = p.size() == reference.size();
    for (size_t k = 0; below && k < p.size(); ++k) below = p[k] < reference[k];
    if (below) inside.push_back(p);
  }
  if (inside.empty()) return 0.0;
  // The false switches off pagmo's own check of the points, so the filter above has to ensure that
  // they lie below the reference.
  return pagmo::hypervolume(inside, false).compute(reference);
}

constexpr Nsga2Functions kFunctions{RunPagmoNsga2, PagmoNonDominated, PagmoHypervolume};

}  // namespace
}  // namespace zan

// C linkage keeps the exported name unmangled, so that it can be looked up as the text in
// kNsga2ModuleVersionEntry.
extern "C" __attribute__((visibility("default"))) const char* zan_nsga2_module_version() {
  return ZAN_NSGA2_MODULE_VERSION;
}

// The table has static storage in the module, so the pointer is valid as long as the module stays
// loaded.
extern "C" __attribute__((visibility("default"))) const zan::Nsga2Functions* zan_nsga2_functions() {
  return &zan::kFunctions;
}
