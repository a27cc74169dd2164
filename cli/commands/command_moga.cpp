// zan moga LATTICE --vary ... --out DIR: multi-objective optimisation of sextupole and octupole
// families with NSGA-II on tracked objectives. Every individual's chromaticity is restored by
// two families before its objectives are computed as zan da and zan touschek --track compute
// them; the individuals of a generation run as independent units on this machine's threads.
// Every evaluation is appended to DIR/evaluations.jsonl as it is recorded and every complete
// generation leaves a checkpoint, so Ctrl-C keeps what was finished and --resume continues
// exactly where the run stopped. `zan moga --write DIR --index K -o OUT.zan` writes the lattice
// of evaluation K.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/moga_pictures.h"
#include "cli/jobs/ensemble_study_file.h"
#include "cli/jobs/moga_study.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/interruptible_work.h"
#include "core/files/atomic_file.h"
#include "core/text/format.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<OptionSpec> MogaOptions() {
  std::vector<OptionSpec> options = MogaStudyOptions();
  const std::vector<OptionSpec> run = {{"--out", true, {ValueKind::kText}},
                                       ThreadsOption(),
                                       {"--resume", false},
                                       {"--json", false},
                                       {"--write", true, {ValueKind::kText}},
                                       {"--index", true, {ValueKind::kWhole, 1, 1, 0.0, 1e15}},
                                       {"-o", true, {ValueKind::kText}}};
  options.insert(options.end(), run.begin(), run.end());
  return options;
}

// The problem of a description on a loaded lattice; the exit code when it cannot be made.
std::optional<MogaProblem> MakeProblem(const ParsedArgs& args, Workspace& workspace, MogaDescription& d,
                                       std::ostream& err, int& exit) {
  exit = kExitUsage;
  if (!ReadMogaDescription(args, workspace.lattice, d, err)) return std::nullopt;
  std::string error;
  std::optional<MogaProblem> problem = MogaProblem::Make(workspace.lattice, d.spec, error);
  if (!problem) {
    err << "zan moga: " << error << "\n";
    if (error == kMogaNoPeriodicSolution) exit = kExitUserError;
  }
  return problem;
}

// The reference point of the hypervolume, objectives minimised: 0 for a maximised objective
// (no area, no lifetime), twice the starting lattice's value for a minimised one.
std::vector<double> Reference(const MogaProblem& problem, const MogaEvaluation& start) {
  std::vector<double> reference;
  const std::vector<MogaObjective>& objectives = problem.Spec().objectives;
  for (size_t i = 0; i < objectives.size(); ++i) {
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

std::vector<std::string> ObjectiveLabels(const MogaProblem& problem) {
  std::vector<std::string> labels;
  for (const MogaObjective o : problem.Spec().objectives) {
    const MogaObjectiveInfo& info = InfoOf(o);
    labels.push_back(std::string(info.name) + (*info.unit ? std::string(" [") + info.unit + "]" : std::string()));
  }
  return labels;
}

std::vector<double> ObjectiveValues(const MogaProblem& problem, const Json& objectives) {
  std::vector<double> values;
  for (const MogaObjective o : problem.Spec().objectives) values.push_back(objectives.at(InfoOf(o).name).get<double>());
  return values;
}

// front.json: the objectives, the hypervolume reference and history, the starting lattice and
// the final non-dominated individuals with their evaluation records.
Json FrontJson(const MogaProblem& problem, const Json& start, const std::vector<Json>& front,
               const std::vector<double>& reference, const std::vector<double>& hypervolume) {
  Json j;
  Json names = Json::array();
  for (const MogaObjective o : problem.Spec().objectives) names.push_back(InfoOf(o).name);
  j["objectives"] = names;
  j["hypervolume_reference"] = reference;
  j["hypervolume"] = hypervolume;
  j["start"] = start;
  j["front"] = front;
  return j;
}

int WriteIndividual(const ParsedArgs& args, Streams io) {
  const fs::path dir = *args.Value("--write");
  const std::optional<std::string> index = args.Value("--index");
  const std::optional<std::string> out = args.Value("-o");
  if (!index || !out || !args.positional.empty()) {
    io.err << "zan moga: --write DIR needs --index K and -o OUT.zan, and no lattice file\n";
    return kExitUsage;
  }
  const std::optional<std::string> yaml = ReadText(dir / "study.yaml");
  std::string error;
  const std::optional<std::vector<std::string>> words = yaml ? ReadMogaStudyWords(*yaml, error) : std::nullopt;
  if (!words) {
    io.err << "zan moga: " << (dir / "study.yaml").string() << ": " << (yaml ? error : "cannot be read") << "\n";
    return kExitUserError;
  }
  const std::optional<ParsedArgs> study = ParseArgs(*words, MogaOptions(), error);
  if (!study || study->positional.size() != 1) {
    io.err << "zan moga: the study file's command line does not read: " << error << "\n";
    return kExitUserError;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, study->positional[0], ToUpper(study->Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  MogaDescription d;
  int exit = kExitOk;
  const std::optional<MogaProblem> problem = MakeProblem(*study, workspace, d, io.err, exit);
  if (!problem) return kExitUserError;
  if (*yaml != MogaStudyYaml(d, *problem, *words, FileSha256(study->positional[0]))) {
    io.err << "zan moga: the lattice file " << study->positional[0] << " (or ZAN's version) changed since the study\n";
    return kExitUserError;
  }
  const long wanted = static_cast<long>(*ParseNumber(*index));
  for (const Json& record : ReadEvaluations((dir / "evaluations.jsonl").string())) {
    if (record.at("index").get<long>() != wanted) continue;
    std::vector<double> x;
    for (const MogaVariable& v : problem->Spec().variables) x.push_back(record.at("variables").at(v.family).get<double>());
    const std::optional<MogaProblem::Individual> individual = problem->MakeIndividual(x, error);
    if (!individual) {
      io.err << "zan moga: individual " << wanted << " has no lattice: " << error << "\n";
      return kExitUserError;
    }
    if (!WriteFileAtomically(*out, individual->text)) {
      io.err << "zan moga: cannot write " << *out << "\n";
      return kExitUserError;
    }
    io.err << "zan moga: individual " << wanted << " written to " << *out << "\n";
    return kExitOk;
  }
  io.err << "zan moga: no evaluation " << wanted << " in " << (dir / "evaluations.jsonl").string() << "\n";
  return kExitUserError;
}

// The study directory: study.yaml written (or, with --resume, checked), the checkpoint read and
// evaluations.jsonl cut back to the end of its generation, then opened for appending.
struct StudyDirectory {
  fs::path dir;
  std::optional<MogaCheckpoint> checkpoint;
  std::ofstream evaluations;
};

bool OpenStudyDirectory(const ParsedArgs& args, const std::string& yaml, StudyDirectory& out, std::ostream& err) {
  out.dir = *args.Value("--out");
  std::error_code ec;
  fs::create_directories(out.dir, ec);
  if (!fs::is_directory(out.dir, ec)) {
    err << "zan moga: cannot make the output directory " << out.dir.string() << "\n";
    return false;
  }
  const fs::path studyFile = out.dir / "study.yaml", evaluationsFile = out.dir / "evaluations.jsonl";
  const std::optional<std::string> existing = ReadText(studyFile);
  if (existing && !args.Has("--resume")) {
    err << "zan moga: " << out.dir.string() << " already holds a study; use --resume to continue it, or another "
        << "directory\n";
    return false;
  }
  if (existing && *existing != yaml) {
    err << "zan moga: " << studyFile.string() << " describes another study (or another lattice file or ZAN "
        << "version); nothing is resumed\n";
    return false;
  }
  if (!existing && !WriteFileAtomically(studyFile, yaml)) {
    err << "zan moga: cannot write " << studyFile.string() << "\n";
    return false;
  }
  if (const std::optional<std::string> text = ReadText(out.dir / "checkpoint.json")) {
    out.checkpoint = ReadCheckpoint(*text);
    if (!out.checkpoint) {
      err << "zan moga: " << (out.dir / "checkpoint.json").string() << " does not read; nothing is resumed\n";
      return false;
    }
  }
  // Evaluations after the checkpoint (an unfinished generation, a line torn by a kill) are
  // dropped: the resumed run computes them again, exactly as before.
  const std::uintmax_t keep = out.checkpoint ? out.checkpoint->evaluationBytes : 0;
  if (fs::exists(evaluationsFile, ec) && fs::file_size(evaluationsFile, ec) != keep) {
    fs::resize_file(evaluationsFile, keep, ec);
    if (ec) {
      err << "zan moga: cannot cut " << evaluationsFile.string() << " back to its last complete generation\n";
      return false;
    }
    err << "zan moga: evaluations after generation "
        << (out.checkpoint ? std::to_string(out.checkpoint->last.generation) : std::string("start"))
        << " dropped; they are computed again\n";
  }
  out.evaluations.open(evaluationsFile, std::ios::binary | std::ios::app);
  if (!out.evaluations) {
    err << "zan moga: cannot write " << evaluationsFile.string() << "\n";
    return false;
  }
  return true;
}

int RunMoga(const ParsedArgs& args, Streams io) {
  if (args.Has("--write")) return WriteIndividual(args, io);
  if (args.positional.size() != 1) {
    io.err << "zan moga: expected one lattice file\n";
    return kExitUsage;
  }
  if (!args.Has("--out")) {
    io.err << "zan moga: --out DIR is required\n";
    return kExitUsage;
  }
  if (const std::string missing = Nsga2ModuleError(); !missing.empty()) {
    io.err << "zan moga: " << missing << "\n";
    return kExitUserError;
  }
  const int threads = static_cast<int>(*ParseNumber(args.Value("--threads").value_or("0")));
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  MogaDescription d;
  int exit = kExitOk;
  const std::optional<MogaProblem> problem = MakeProblem(args, workspace, d, io.err, exit);
  if (!problem) return exit;
  const std::vector<std::string> words = MogaStudyWords(args);
  StudyDirectory dir;
  if (!OpenStudyDirectory(args, MogaStudyYaml(d, *problem, words, FileSha256(args.positional[0])), dir, io.err)) {
    return kExitUserError;
  }
  ThreadDistributor distributor(threads);
  io.err << "zan moga: population " << d.population << ", generations " << d.generations << " on "
         << distributor.Placement() << "\n";

  const std::vector<MogaVariable>& variables = problem->Spec().variables;
  Nsga2Problem nsga2;
  for (const MogaVariable& v : variables) {
    nsga2.lower.push_back(v.lower);
    nsga2.upper.push_back(v.upper);
  }
  nsga2.objectives = static_cast<int>(problem->Spec().objectives.size());
  nsga2.evaluate = [&](const std::vector<double>& x, const std::atomic<bool>* stop) -> std::optional<std::string> {
    const std::optional<MogaEvaluation> e = problem->Evaluate(x, stop);
    if (!e) return std::nullopt;
    return EvaluationResult(*problem, *e).dump();
  };

  InterruptibleWork work(io.err, "evaluations");
  bool written = true;
  std::vector<double> hypervolume = dir.checkpoint ? dir.checkpoint->hypervolume : std::vector<double>();
  std::vector<double> reference;
  std::optional<MogaEvaluation> start;
  int generation = 0;
  Nsga2Options options;
  options.population = d.population;
  options.generations = d.generations;
  options.seed = d.seed;
  options.initial = {problem->StartValues()};  // the starting lattice is evaluation 0
  options.distributor = &distributor;
  options.stop = work.Stop();
  options.evaluated = [&](int g, long index, const std::vector<double>& x, const std::string& result) {
    Json record;
    record["generation"] = g;
    record["index"] = index;
    Json values = Json::object();
    for (size_t i = 0; i < variables.size(); ++i) values[variables[i].family] = x[i];
    record["variables"] = values;
    Json r = Json::parse(result);
    r.erase("fitness");
    record.update(r);
    dir.evaluations << record.dump() << '\n';
    written = static_cast<bool>(dir.evaluations.flush()) && written;
  };
  options.generationDone = [&](const Nsga2Generation& g) {
    generation = g.generation + 1;
    hypervolume.push_back(Hypervolume(FitnessOf(g), reference));
    MogaCheckpoint checkpoint{g, static_cast<std::uintmax_t>(dir.evaluations.tellp()), hypervolume};
    if (!WriteFileAtomically(dir.dir / "checkpoint.json", CheckpointText(checkpoint))) written = false;
    io.err << "zan moga: generation " << g.generation << " of " << d.generations << ", "
           << (g.generation + 1) * static_cast<long>(d.population) << " evaluations, hypervolume "
           << FormatGeneral(hypervolume.back(), 8) << "\n";
  };
  options.progress = [&](int done, int total) {
    work.Report(done, total, " of generation " + std::to_string(generation));
  };
  const Nsga2Result result = work.Run([&] {
    start = problem->Evaluate(problem->StartValues(), work.Stop());
    if (!start) return Nsga2Result{};
    reference = Reference(*problem, *start);
    std::optional<Nsga2Generation> resume;
    if (dir.checkpoint) resume = dir.checkpoint->last;
    return RunNsga2(nsga2, options, resume);
  });
  if (!written) {
    io.err << "zan moga: writing into " << dir.dir.string() << " failed\n";
    return kExitUserError;
  }
  if (!result.complete) {
    io.err << "zan moga: interrupted; "
           << (result.last ? "generations up to " + std::to_string(result.last->generation) + " are kept"
                           : std::string("no generation was complete"))
           << "; --resume continues the run\n";
    return kExitUserError;
  }

  // The final front with the records of its individuals.
  const std::vector<Json> records = ReadEvaluations((dir.dir / "evaluations.jsonl").string());
  std::vector<Json> front;
  MogaPictureData pictures;
  pictures.objectives = ObjectiveLabels(*problem);
  pictures.hypervolume = hypervolume;
  // A population may hold the same individual twice (a child equal to its parent); the front
  // lists each evaluation once.
  std::set<long> listed;
  for (const size_t i : NonDominated(FitnessOf(*result.last))) {
    const std::vector<double>& x = result.last->population[i].x;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      bool same = true;
      for (size_t k = 0; k < variables.size() && same; ++k) same = (*r)["variables"][variables[k].family].get<double>() == x[k];
      if (!same) continue;
      if (listed.insert((*r)["index"].get<long>()).second) {
        if ((*r)["ok"].get<bool>()) pictures.front.push_back(ObjectiveValues(*problem, (*r)["objectives"]));
        front.push_back(*r);
      }
      break;
    }
  }
  for (const Json& r : records) {
    if (r["ok"].get<bool>()) pictures.evaluated.push_back(ObjectiveValues(*problem, r["objectives"]));
  }
  Json startRecord = EvaluationResult(*problem, *start);
  startRecord.erase("fitness");
  Json startVariables = Json::object();
  const std::vector<double> x0 = problem->StartValues();
  for (size_t i = 0; i < variables.size(); ++i) startVariables[variables[i].family] = x0[i];
  startRecord["variables"] = startVariables;
  if (start->ok) pictures.start = start->values;
  const Json summary = FrontJson(*problem, startRecord, front, reference, hypervolume);
  if (!WriteFileAtomically(dir.dir / "front.json", summary.dump(2) + "\n")) {
    io.err << "zan moga: cannot write " << (dir.dir / "front.json").string() << "\n";
    return kExitUserError;
  }
  if (!WriteMogaPictures(dir.dir, pictures, io.err)) return kExitUserError;
  io.err << "zan moga: " << front.size() << " individuals on the front, hypervolume "
         << FormatGeneral(hypervolume.back(), 8) << "\n";
  if (args.Has("--json")) io.out << summary.dump() << "\n";
  return kExitOk;
}

}  // namespace

Command MogaCommand() {
  return {"moga", "multi-objective optimisation of sextupole and octupole families (NSGA-II)",
          "Usage: zan moga LATTICE --vary F1,F2,... [--bounds F=MIN:MAX ...] --correct-chroma SF,SD\n"
          "                [--target XI_X,XI_Y] [--objectives da,lifetime[,rdt,adts]] [options of\n"
          "                zan da and zan touschek] [--population N] [--generations G] [--seed S]\n"
          "                --out DIR [--threads N] [--resume] [--json]\n"
          "       zan moga --write DIR --index K -o OUT.zan\n\n"
          "Optimises the integrated strengths of sextupole (b3L) and octupole (b4L) families with\n"
          "NSGA-II. Every individual first has its chromaticity restored by two sextupole\n"
          "families; its objectives are then exactly what zan da --plane xy --json (\"area\") and\n"
          "zan touschek --track --json (\"lifetime_dynamic_h\") report for its lattice file with the\n"
          "same options. An individual that has no periodic solution or whose correction fails\n"
          "gets the worst value of every objective and a reason. The starting lattice is\n"
          "evaluation 0 of the initial population. Writes into DIR: study.yaml,\n"
          "evaluations.jsonl (every evaluation: generation, index, variables, ok, reason,\n"
          "objectives, chroma; appended as they are recorded), checkpoint.json (the last complete\n"
          "generation), front.json (objectives, hypervolume reference and history, the starting\n"
          "lattice and the final non-dominated individuals) and the pictures moga_front_A_B for\n"
          "every pair of objectives and moga_hypervolume (.wmf; .svg and .png with Qt).\n"
          "--write writes the lattice of evaluation K (its \"index\") as the objectives saw it.\n\n" +
              MogaStudyUsage() +
              "  --out DIR             the result directory (required)\n"
              "  --threads N           individuals computed at once (default: all cores); the\n"
              "                        results do not depend on it\n"
              "  --resume              continue DIR from its last complete generation\n"
              "  --json                print front.json on stdout\n\n"
              "Progress goes to stderr. Ctrl-C keeps every complete generation (exit 1); --resume\n"
              "continues and ends with what an uninterrupted run gives.\n",
          MogaOptions(), RunMoga, -1};
}

}  // namespace zan::cli
