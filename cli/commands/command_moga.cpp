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
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/command_moga.h"

#include "cli/commands/commands.h"
#include "cli/commands/moga_pictures.h"
#include "cli/jobs/ensemble_study_file.h"
#include "cli/jobs/moga_run.h"
#include "cli/jobs/moga_study.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/interruptible_work.h"
#include "core/files/atomic_file.h"
#include "core/text/format.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Reads the bytes unchanged, since callers compare study.yaml byte for byte with generated text.
// No value means that the file could not be opened; an empty file gives an empty string, so the
// two cases stay distinct.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

// This list serves the command line and also the words stored in study.yaml, which WriteIndividual
// parses again. Dropping or renaming an option makes a study whose words use it unreadable.
std::vector<OptionSpec> MogaOptions() {
  std::vector<OptionSpec> options = MogaStudyOptions();
  // These options say how and where to run, while MogaStudyOptions describes the study itself. The
  // lowest --index is 0 because evaluation 0 is the starting lattice.
  const std::vector<OptionSpec> run = {
      OutOption("the result directory (required)"),
      {"--threads", true, ThreadsOption().rule, "N",
       "individuals computed at once (default 0: all cores); the results do not depend on it"},
      {"--resume", false, {}, "", "continue DIR from its last complete generation"},
      JsonOption("print front.json on stdout"),
      {"--write", true, {ValueKind::kText}, "DIR", "write the lattice of an evaluation of DIR"},
      {"--index", true, {ValueKind::kWhole, 1, 1, 0.0, 1e15}, "K", "the evaluation to write (its \"index\")"},
      {"-o", true, {ValueKind::kText}, "OUT.zan", "the lattice file --write writes"}};
  options.insert(options.end(), run.begin(), run.end());
  return options;
}

namespace {

// The problem of a description on a loaded lattice; the exit code when it cannot be made.
std::optional<MogaProblem> MakeProblem(const ParsedArgs& args, Workspace& workspace, MogaDescription& d,
                                       std::ostream& err, int& exit) {
  // The usage code is set in advance and stays in exit even when a problem is returned, so callers
  // may look at exit only when the result is empty.
  exit = kExitUsage;
  if (!ReadMogaDescription(args, workspace.lattice, d, err)) return std::nullopt;
  std::string error;
  std::optional<MogaProblem> problem = MogaProblem::Make(workspace.lattice, d.spec, error);
  if (!problem) {
    err << "zan moga: " << error << "\n";
    // A lattice without a periodic solution is no mistake in the command line, so it gets the
    // other exit code. The case is recognised by comparing the message, so Make must report
    // exactly this constant.
    if (error == kMogaNoPeriodicSolution) exit = kExitUserError;
  }
  return problem;
}

// A name N with unit U becomes "N [U]"; an empty unit leaves the name alone. The order is that of
// the problem's objectives, as in ObjectiveValues, so label i belongs to value i in the pictures.
std::vector<std::string> ObjectiveLabels(const MogaProblem& problem) {
  std::vector<std::string> labels;
  for (const MogaObjective o : problem.Spec().objectives) {
    const MogaObjectiveInfo& info = InfoOf(o);
    labels.push_back(std::string(info.name) + (*info.unit ? std::string(" [") + info.unit + "]" : std::string()));
  }
  return labels;
}

// Values are looked up by name, so the order within the record does not matter. A missing name or
// a value that is not a number throws; RunMoga therefore passes only records marked ok.
std::vector<double> ObjectiveValues(const MogaProblem& problem, const Json& objectives) {
  std::vector<double> values;
  for (const MogaObjective o : problem.Spec().objectives) values.push_back(objectives.at(InfoOf(o).name).get<double>());
  return values;
}

// Rebuilds the problem from the command line stored in study.yaml, checks that it is still the
// same study, and then makes the lattice again from the variables recorded for the wanted
// evaluation. The record itself holds no lattice text.
int WriteIndividual(const ParsedArgs& args, Streams io) {
  const fs::path dir = *args.Value("--write");
  const std::optional<std::string> index = args.Value("--index");
  const std::optional<std::string> out = args.Value("-o");
  // The lattice file is named by the study, so one given on this command line is refused instead
  // of being ignored.
  if (!index || !out || !args.positional.empty()) {
    io.err << "zan moga: --write DIR needs --index K and -o OUT.zan, and no lattice file\n";
    return kExitUsage;
  }
  const std::optional<std::string> yaml = ReadText(dir / "study.yaml");
  std::string error;
  // The words are empty both when the file cannot be read and when its content does not parse; the
  // message below tells the two apart by testing yaml.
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
  // The code set by MakeProblem is deliberately not returned here: the faulty arguments would be
  // those of the study file, not those the user just typed.
  if (!problem) return kExitUserError;
  // The study text is generated afresh, with the hash of the present lattice file, and must equal
  // the stored one byte for byte. Otherwise the recorded variables would be applied to a different
  // lattice and give an individual that was never evaluated.
  if (*yaml != MogaStudyYaml(d, *problem, *words, FileSha256(study->positional[0]))) {
    io.err << "zan moga: the lattice file " << study->positional[0] << " (or ZAN's version) changed since the study\n";
    return kExitUserError;
  }
  // The dereference relies on the option's rule, which has already accepted --index as a whole
  // number.
  const long wanted = static_cast<long>(*ParseNumber(*index));
  for (const Json& record : ReadEvaluations((dir / "evaluations.jsonl").string())) {
    if (record.at("index").get<long>() != wanted) continue;
    std::vector<double> x;
    // The vector follows the order of the problem's variables, which MakeIndividual receives
    // without names; taking each by family keeps the values with their variables.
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
  // Empty when no generation has been saved yet; the run then starts from the beginning.
  std::optional<MogaCheckpoint> checkpoint;
  // Stays open for the whole run, since its write position supplies the byte count stored in each
  // checkpoint.
  std::ofstream evaluations;
};

// The study is identified before evaluations.jsonl is touched, so a refused directory keeps its
// evaluations. With --resume but no study.yaml the study is simply written as a new one.
bool OpenStudyDirectory(const ParsedArgs& args, const std::string& yaml, StudyDirectory& out, std::ostream& err) {
  out.dir = *args.Value("--out");
  std::error_code ec;
  fs::create_directories(out.dir, ec);
  // The outcome is judged by whether the directory exists now, not by the error code of creating
  // it, so one that was there before is accepted.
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
  // The text includes the hash of the lattice file, so an edited lattice is caught here too.
  // Without this test, one file could mix evaluations of two different problems.
  if (existing && *existing != yaml) {
    err << "zan moga: " << studyFile.string() << " describes another study (or another lattice file or ZAN "
        << "version); nothing is resumed\n";
    return false;
  }
  if (!existing && !WriteFileAtomically(studyFile, yaml)) {
    err << "zan moga: cannot write " << studyFile.string() << "\n";
    return false;
  }
  // A missing checkpoint is normal, for a run stopped before its first generation was complete.
  // Only one that is there but does not parse ends the command, before any evaluation is cut away.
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
  // With a checkpoint at 5000 bytes and a file of 5600, the last 600 bytes go; at exactly 5000 the
  // file is left alone. Without a checkpoint keep is 0 and the file is emptied.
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
  // Binary mode prevents newline translation, so the bytes written are the bytes counted, and
  // append mode continues right after the part that was kept.
  out.evaluations.open(evaluationsFile, std::ios::binary | std::ios::app);
  if (!out.evaluations) {
    err << "zan moga: cannot write " << evaluationsFile.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Each process that runs a study checks the arguments, loads the lattice and builds the problem
// for itself. The roles part only at the later Gathers() test, so a change ahead of it affects the
// evaluating processes as well.
int RunMoga(const ParsedArgs& args, Streams io, UnitDistributor& distributor) {
  // Only the gathering process writes an individual's lattice.
  if (args.Has("--write")) return distributor.Gathers() ? WriteIndividual(args, io) : kExitOk;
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
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  MogaDescription d;
  int exit = kExitOk;
  const std::optional<MogaProblem> problem = MakeProblem(args, workspace, d, io.err, exit);
  if (!problem) return exit;
  const Nsga2Problem nsga2 = Nsga2Of(*problem);
  // The evaluating processes leave here, before the study directory is opened, so only the
  // gathering one writes files and prints progress.
  if (!distributor.Gathers()) {
    ServeNsga2(nsga2, distributor);
    return kExitOk;
  }
  const std::vector<std::string> words = MogaStudyWords(args);
  StudyDirectory dir;
  if (!OpenStudyDirectory(args, MogaStudyYaml(d, *problem, words, FileSha256(args.positional[0])), dir, io.err)) {
    return kExitUserError;
  }
  io.err << "zan moga: population " << d.population << ", generations " << d.generations << " on "
         << distributor.Placement() << "\n";

  InterruptibleWork work(io.err, "evaluations");
  bool written = true;
  MogaRunHooks hooks;
  // One line is written per evaluation and flushed at once, so an interrupted run loses little.
  hooks.recorded = [&](const Json& record) {
    dir.evaluations << record.dump() << '\n';
    // The flush stands on the left of && so that it still happens after an earlier failure, while
    // written, once false, stays false.
    written = static_cast<bool>(dir.evaluations.flush()) && written;
  };
  hooks.generationDone = [&](const Nsga2Generation& g, const std::vector<double>& hypervolume) {
    // The position is taken after the flushed records and becomes the length a resume cuts back
    // to. The records of a generation must therefore all have been written before this hook is
    // called.
    MogaCheckpoint checkpoint{g, static_cast<std::uintmax_t>(dir.evaluations.tellp()), hypervolume};
    if (!WriteFileAtomically(dir.dir / "checkpoint.json", CheckpointText(checkpoint))) written = false;
    // Generation 0 is the initial population, hence the added one: with a population of 40,
    // generation 3 reports (3 + 1) * 40 = 160 evaluations.
    io.err << "zan moga: generation " << g.generation << " of " << d.generations << ", "
           << (g.generation + 1) * static_cast<long>(d.population) << " evaluations, hypervolume "
           << FormatGeneral(hypervolume.back(), 8) << "\n";
  };
  hooks.progress = [&](int done, int total, int generation) {
    work.Report(done, total, " of generation " + std::to_string(generation));
  };
  // The hooks hold references to dir, written, work and d, so these must outlive this call. A
  // checkpoint that was read is handed over here and makes the run continue from it.
  const MogaRun run =
      work.Run([&] { return RunMogaStudy(*problem, nsga2, d, distributor, work.Stop(), hooks, dir.checkpoint); });
  // Tested before the interruption, because the message for that case promises kept generations,
  // which cannot be promised after a failed write.
  if (!written) {
    io.err << "zan moga: writing into " << dir.dir.string() << " failed\n";
    return kExitUserError;
  }
  if (!run.complete) {
    io.err << "zan moga: interrupted; "
           << (run.last ? "generations up to " + std::to_string(run.last->generation) + " are kept"
                        : std::string("no generation was complete"))
           << "; --resume continues the run\n";
    return kExitUserError;
  }

  // The final front with the records of its individuals, and the pictures.
  const std::vector<Json> records = ReadEvaluations((dir.dir / "evaluations.jsonl").string());
  const Json summary = MogaFrontJson(*problem, run, records);
  MogaPictureData pictures;
  pictures.objectives = ObjectiveLabels(*problem);
  pictures.hypervolume = run.hypervolume;
  // Individuals that failed carry the worst value of every objective and would distort the axes,
  // so only those marked ok are drawn.
  for (const Json& r : summary["front"]) {
    if (r["ok"].get<bool>()) pictures.front.push_back(ObjectiveValues(*problem, r["objectives"]));
  }
  for (const Json& r : records) {
    if (r["ok"].get<bool>()) pictures.evaluated.push_back(ObjectiveValues(*problem, r["objectives"]));
  }
  // Reached only after a complete run, for which run.start is expected to be set. A starting
  // lattice that failed is left out of the pictures.
  if (run.start->ok) pictures.start = run.start->values;
  // The front is saved before the pictures are drawn, so a failure in drawing them still leaves
  // front.json in the directory.
  if (!WriteFileAtomically(dir.dir / "front.json", summary.dump(2) + "\n")) {
    io.err << "zan moga: cannot write " << (dir.dir / "front.json").string() << "\n";
    return kExitUserError;
  }
  if (!WriteMogaPictures(dir.dir, pictures, io.err)) return kExitUserError;
  io.err << "zan moga: " << summary["front"].size() << " individuals on the front, hypervolume "
         << FormatGeneral(run.hypervolume.back(), 8) << "\n";
  // Everything else here goes to the error stream, so standard output carries just this one JSON
  // line.
  if (args.Has("--json")) io.out << summary.dump() << "\n";
  return kExitOk;
}

namespace {

// The distributor is a local object passed by reference and lives until RunMoga has returned.
// Without --threads the text "0" stands for all cores.
int RunMogaOnThreads(const ParsedArgs& args, Streams io) {
  // Checked against ThreadsOption by the parser: a whole number from 0 to 1024.
  ThreadDistributor distributor(static_cast<int>(*ParseNumber(args.Value("--threads").value_or("0"))));
  return RunMoga(args, io, distributor);
}

// The file names, record fields and JSON keys quoted here are repeated by hand from the code that
// writes them, so a renamed one must be changed in this text too.
std::string MogaUsageLines() {
  return "Usage: zan moga LATTICE --vary F1,F2,... [--bounds F=MIN:MAX ...] --correct-chroma SF,SD\n"
          "                [--target XI_X,XI_Y] [--objectives da,lifetime[,rdt,adts,offmomentum]]\n"
          "                [options of zan da, zan touschek and zan offmomentum] [--population N]\n"
          "                [--generations G] [--seed S] --out DIR [--threads N] [--resume] [--json]\n"
          "       zan moga --write DIR --index K -o OUT.zan\n\n"
          "Optimises the integrated strengths of sextupole (b3L) and octupole (b4L) families with\n"
          "NSGA-II. Every individual first has its chromaticity restored by two sextupole\n"
          "families; its objectives are then exactly what zan da --plane xy --json (\"area_mm2\") and\n"
          "zan touschek --track --json (\"lifetime_dynamic_h\") and, from zan offmomentum --json,\n"
          "the largest |dQX| or |dQY| report for its lattice file with the same options. An\n"
          "individual that has no periodic solution (at dp/p = 0, or within the --range of\n"
          "offmomentum) or whose correction fails gets the worst value of every objective and a\n"
          "reason. The starting lattice is evaluation 0 of the initial population. Writes into\n"
          "DIR: study.yaml,\n"
          "evaluations.jsonl (every evaluation: generation, index, variables, ok, reason,\n"
          "objectives, chroma; appended as they are recorded), checkpoint.json (the last complete\n"
          "generation), front.json (objectives, hypervolume reference and history, the starting\n"
          "lattice and the final non-dominated individuals) and the pictures moga_front_A_B for\n"
          "every pair of objectives and moga_hypervolume (.wmf; .svg and .png with Qt).\n"
          "--write writes the lattice of evaluation K (its \"index\") as the objectives saw it.\n"
          "mpirun -np N zan-mpi moga takes the same options and writes the same files.\n";
}

}  // namespace

// Built from the same Command as the help of zan, so a program that runs RunMoga with another
// distributor shows the same options.
std::string MogaUsage() { return HelpText(MogaCommand()); }

// The count -1 leaves the positional arguments to the command itself, because a study needs
// exactly one lattice and --write accepts none; RunMoga and WriteIndividual each make their own
// check.
Command MogaCommand() {
  return {"moga",
          "multi-objective optimisation of sextupole and octupole families (NSGA-II)",
          MogaUsageLines(),
          MogaOptions(),
          RunMogaOnThreads,
          -1,
          "Progress goes to stderr. Ctrl-C keeps every complete generation (exit 1); --resume\n"
          "continues and ends with what an uninterrupted run gives.\n"};
}

}  // namespace zan::cli
