// One run of a nonlinear optimisation, shared by `zan moga` (which keeps the study directory)
// and Lattice.moga (which keeps the records in memory): the starting lattice is evaluated
// first (it sets the hypervolume reference), then NSGA-II runs over a work distributor; every
// evaluation is handed on as its record in the order of the run, the hypervolume follows every
// complete generation, and the front is taken from the final population.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/jobs/moga_study.h"
#include "studies/distribution/unit_distribution.h"
#include "studies/moga/moga_problem.h"
#include "studies/moga/nsga2_run.h"

namespace zan::cli {

// The problem as NSGA-II sees it: bounds, number of objectives and the unit result of a
// decision vector (EvaluationResult's text). It refers to `problem`, which must outlive it.
Nsga2Problem Nsga2Of(const MogaProblem& problem);

struct MogaRunHooks {
  // Every evaluation's record: generation, index, variables {family: value}, ok, reason,
  // objectives, chroma (the lines of evaluations.jsonl).
  std::function<void(const nlohmann::ordered_json& record)> recorded;
  // After every complete generation, with the hypervolume of every generation up to it.
  std::function<void(const Nsga2Generation& done, const std::vector<double>& hypervolume)> generationDone;
  // Evaluations done of the batch of `generation`.
  std::function<void(int done, int total, int generation)> progress;
};

struct MogaRun {
  bool complete = false;                // false when stopped
  std::optional<Nsga2Generation> last;  // the last complete generation
  std::optional<MogaEvaluation> start;  // the starting lattice; nothing when stopped during it
  std::vector<double> reference;        // of the hypervolume, objectives minimised
  std::vector<double> hypervolume;      // per generation from 0
};

// Runs the study `d` of `problem` (whose NSGA-II form is `nsga2`), from the initial population
// or from a checkpoint's generation.
MogaRun RunMogaStudy(const MogaProblem& problem, const Nsga2Problem& nsga2, const MogaDescription& d,
                     UnitDistributor& distributor, const std::atomic<bool>* stop, const MogaRunHooks& hooks,
                     const std::optional<MogaCheckpoint>& resume = std::nullopt);

// The record of the starting lattice: its evaluation with its variables.
nlohmann::ordered_json MogaStartRecord(const MogaProblem& problem, const MogaEvaluation& start);

// front.json of a complete run: the objective names, the hypervolume reference and history,
// the starting lattice's record and, from `records` (every evaluation of the run), those of the
// final population's non-dominated individuals, each evaluation once.
nlohmann::ordered_json MogaFrontJson(const MogaProblem& problem, const MogaRun& run,
                                     const std::vector<nlohmann::ordered_json>& records);

}  // namespace zan::cli
