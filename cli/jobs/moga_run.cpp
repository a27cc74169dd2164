/*
 * Drives one optimisation from the problem to the finished front. Nsga2Of wraps the problem so
 * that an evaluation comes back as JSON text; RunMogaStudy evaluates the starting lattice, derives
 * the hypervolume reference from it and runs NSGA-II, turning the texts into records for the
 * hooks. MogaFrontJson then needs the run together with the records its caller collected, since
 * the run itself keeps none.
 */
#include "cli/jobs/moga_run.h"

#include <set>
#include <string>

namespace zan::cli {
namespace {

using Json = nlohmann::ordered_json;

// The reference point of the hypervolume, objectives minimised: 0 for a maximised objective
// (no area, no lifetime), twice the starting lattice's value for a minimised one.
std::vector<double> Reference(const MogaProblem& problem, const MogaEvaluation& start) {
  std::vector<double> reference;
  const std::vector<MogaObjective>& objectives = problem.Spec().objectives;
  for (size_t i = 0; i < objectives.size(); ++i) {
    // Twice a zero or negative value would not lie above the start, and a failed start has no
    // value to double; both fall back to kMogaWorstPenalty. A minimised start value of 3.5 gives
    // 7.
    const bool usable = start.ok && start.values[i] > 0.0;
    reference.push_back(InfoOf(objectives[i]).maximised ? 0.0 : usable ? 2.0 * start.values[i] : kMogaWorstPenalty);
  }
  return reference;
}

std::vector<std::vector<double>> FitnessOf(const Nsga2Generation& g) {
  std::vector<std::vector<double>> f;
  for (const Nsga2Individual& i : g.population) f.push_back(i.f);
  return f;
}

Json Variables(const MogaProblem& problem, const std::vector<double>& x) {
  Json values = Json::object();
  const std::vector<MogaVariable>& variables = problem.Spec().variables;
  for (size_t i = 0; i < variables.size(); ++i) values[variables[i].family] = x[i];
  return values;
}

}  // namespace

Nsga2Problem Nsga2Of(const MogaProblem& problem) {
  Nsga2Problem nsga2;
  for (const MogaVariable& v : problem.Spec().variables) {
    nsga2.lower.push_back(v.lower);
    nsga2.upper.push_back(v.upper);
  }
  nsga2.objectives = static_cast<int>(problem.Spec().objectives.size());
  nsga2.evaluate = [&problem](const std::vector<double>& x, const std::atomic<bool>* stop) -> std::optional<std::string> {
    const std::optional<MogaEvaluation> e = problem.Evaluate(x, stop);
    // A stopped evaluation is passed on as nothing, which differs from a failed one: that still
    // returns a text, with ok false.
    if (!e) return std::nullopt;
    return EvaluationResult(problem, *e).dump();
  };
  return nsga2;
}

MogaRun RunMogaStudy(const MogaProblem& problem, const Nsga2Problem& nsga2, const MogaDescription& d,
                     UnitDistributor& distributor, const std::atomic<bool>* stop, const MogaRunHooks& hooks,
                     const std::optional<MogaCheckpoint>& resume) {
  MogaRun run;
  if (resume) run.hypervolume = resume->hypervolume;
  // Evaluated again on resuming, as the checkpoint does not hold the reference that new
  // hypervolumes are measured from. A stop here returns a run without `last` and with `complete`
  // false.
  run.start = problem.Evaluate(problem.StartValues(), stop);
  if (!run.start) return run;
  run.reference = Reference(problem, *run.start);
  // The batch in progress, as the progress hook reports it: a checkpoint of generation 4 resumes
  // at 5, and generationDone moves it on.
  int generation = resume ? resume->last.generation + 1 : 0;
  Nsga2Options options;
  options.population = d.population;
  options.generations = d.generations;
  options.seed = d.seed;
  options.initial = {problem.StartValues()};  // the starting lattice is evaluation 0
  options.distributor = &distributor;
  options.stop = stop;
  options.evaluated = [&](int g, long index, const std::vector<double>& x, const std::string& result) {
    Json record;
    record["generation"] = g;
    record["index"] = index;
    record["variables"] = Variables(problem, x);
    Json r = Json::parse(result);
    // The record carries the objectives under their names, so the optimiser's fitness is left out.
    r.erase("fitness");
    record.update(r);
    if (hooks.recorded) hooks.recorded(record);
  };
  options.generationDone = [&](const Nsga2Generation& g) {
    generation = g.generation + 1;
    run.hypervolume.push_back(Hypervolume(FitnessOf(g), run.reference));
    if (hooks.generationDone) hooks.generationDone(g, run.hypervolume);
  };
  options.progress = [&](int done, int total) {
    if (hooks.progress) hooks.progress(done, total, generation);
  };
  const Nsga2Result result = RunNsga2(nsga2, options, resume ? std::optional(resume->last) : std::nullopt);
  run.complete = result.complete;
  run.last = result.last;
  return run;
}

Json MogaStartRecord(const MogaProblem& problem, const MogaEvaluation& start) {
  Json record = EvaluationResult(problem, start);
  record.erase("fitness");
  record["variables"] = Variables(problem, problem.StartValues());
  return record;
}

Json MogaFrontJson(const MogaProblem& problem, const MogaRun& run, const std::vector<Json>& records) {
  const std::vector<MogaVariable>& variables = problem.Spec().variables;
  std::vector<Json> front;
  // A population may hold the same individual twice (a child equal to its parent); the front
  // lists each evaluation once, the latest with its decision vector.
  std::set<long> listed;
  // Both run.last and run.start must be set here, as they are read without a check.
  for (const size_t i : NonDominated(FitnessOf(*run.last))) {
    const std::vector<double>& x = run.last->population[i].x;
    // The search goes from the newest record back and needs exactly equal variables, which works
    // because the JSON library writes enough digits to read back the same double.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      bool same = true;
      for (size_t k = 0; k < variables.size() && same; ++k) same = (*r)["variables"][variables[k].family].get<double>() == x[k];
      if (!same) continue;
      // Two equal individuals find the same record, say index 57; the second insert fails, so it
      // is not listed twice.
      if (listed.insert((*r)["index"].get<long>()).second) front.push_back(*r);
      break;
    }
  }
  Json j;
  Json names = Json::array();
  for (const MogaObjective o : problem.Spec().objectives) names.push_back(InfoOf(o).name);
  j["objectives"] = names;
  j["hypervolume_reference"] = run.reference;
  j["hypervolume"] = run.hypervolume;
  j["start"] = MogaStartRecord(problem, *run.start);
  j["front"] = front;
  return j;
}

}  // namespace zan::cli
