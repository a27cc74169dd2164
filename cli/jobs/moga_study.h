// A nonlinear optimisation's description from the options of `zan moga`, and its study
// directory: study.yaml (the resolved problem, ZAN's version, the lattice file's SHA-256 and
// the command line that describes it), evaluations.jsonl (one line per evaluated individual,
// appended and flushed), checkpoint.json (the population of the last complete generation) and
// front.json.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/jobs/args.h"
#include "core/model/lattice_model.h"
#include "studies/moga/moga_problem.h"
#include "studies/moga/nsga2_run.h"

namespace zan::cli {

struct MogaDescription {
  MogaProblemSpec spec;
  int population = 32;
  int generations = 10;
  unsigned seed = 1;
};

// The options that describe the optimisation (without --out, --threads, --resume, --json).
std::vector<OptionSpec> MogaStudyOptions();

// Fills the description from the options for the loaded lattice; false after a message on
// `err` (wrong usage).
bool ReadMogaDescription(const ParsedArgs& args, const LatticeModel& model, MogaDescription& d, std::ostream& err);

// The words of the command line that describe the study: LATTICE and the study options.
std::vector<std::string> MogaStudyWords(const ParsedArgs& args);

// study.yaml's text; `problem` gives the resolved bounds.
std::string MogaStudyYaml(const MogaDescription& d, const MogaProblem& problem, const std::vector<std::string>& words,
                          const std::string& latticeSha256);
// The study words of a study.yaml; nothing with `error` set.
std::optional<std::vector<std::string>> ReadMogaStudyWords(const std::string& yaml, std::string& error);

// One evaluation's unit result: {"ok", "reason", "objectives" {name: value}, "chroma"
// {family: b3L}, "fitness"}.
nlohmann::ordered_json EvaluationResult(const MogaProblem& problem, const MogaEvaluation& e);

// The generation, objectives and hypervolume history of the last complete generation.
struct MogaCheckpoint {
  Nsga2Generation last;
  std::uintmax_t evaluationBytes = 0;  // evaluations.jsonl's length at its end
  std::vector<double> hypervolume;     // per generation from 0
};
std::string CheckpointText(const MogaCheckpoint& c);
std::optional<MogaCheckpoint> ReadCheckpoint(const std::string& text);

// The evaluations.jsonl lines that parse, by their "index".
std::vector<nlohmann::ordered_json> ReadEvaluations(const std::string& path);

}  // namespace zan::cli
