// zan ensemble LATTICE --seeds N --out DIR: an error ensemble. Every seed misaligns the ring (and
// scales strengths) with its own random errors, corrects and analyses it; the seeds run as
// independent units on the threads of this machine (or, in zan-mpi, on MPI ranks), and every
// finished seed is appended to DIR/seeds.jsonl at once, so that an interrupted run keeps it and
// --resume computes only the missing ones.
#include "cli/commands/command_ensemble.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/commands/ensemble_pictures.h"
#include "cli/jobs/ensemble_records.h"
#include "cli/jobs/ensemble_study_file.h"
#include "cli/jobs/ensemble_units.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/interruptible_work.h"
#include "core/files/atomic_file.h"
#include "core/text/format.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A whole-number option into `value`, unchanged when absent (its range is checked by the
// option's declaration before the command starts).
void ReadWhole(const ParsedArgs& args, const std::string& name, double& value) {
  if (const std::optional<std::string> text = args.Value(name)) value = ParseNumber(*text).value_or(value);
}

// The description from --study or from LATTICE and the options; --seeds and --first-seed
// given on the command line override a study file's.
std::optional<EnsembleDescription> Describe(const ParsedArgs& args, std::ostream& err) {
  EnsembleDescription d;
  if (const std::optional<std::string> study = args.Value("--study")) {
    const std::optional<std::string> text = ReadText(*study);
    if (!text) {
      err << "zan ensemble: cannot read the study file " << *study << "\n";
      return std::nullopt;
    }
    std::string error;
    std::optional<EnsembleDescription> read = ReadEnsembleStudyYaml(*text, error);
    if (!read) {
      err << "zan ensemble: " << *study << ": " << error << "\n";
      return std::nullopt;
    }
    d = *read;
    d.latticeFile = args.positional[0];
  } else {
    d.latticeFile = args.positional[0];
    if (!args.Has("--seeds")) {
      err << "zan ensemble: --seeds N is required\n";
      return std::nullopt;
    }
    if (!ReadEnsembleStudyOptions(args, d, err)) return std::nullopt;
  }
  double seeds = d.seeds, first = static_cast<double>(d.firstSeed);
  ReadWhole(args, "--seeds", seeds);
  ReadWhole(args, "--first-seed", first);
  d.seeds = static_cast<int>(seeds);
  d.firstSeed = static_cast<std::int64_t>(first);
  return d;
}

// Everything the gathering process does with DIR: study.yaml, the records so far, the file the
// new ones are appended to.
struct StudyDirectory {
  fs::path dir;
  SeedRecords records;
  std::ofstream seeds;
};

// Prepares DIR: a new study writes study.yaml; --resume checks that DIR holds the same study and
// drops a torn last line. Nothing is removed or replaced otherwise.
bool OpenStudyDirectory(const ParsedArgs& args, const std::string& yaml, StudyDirectory& out, std::ostream& err) {
  out.dir = *args.Value("--out");
  std::error_code ec;
  fs::create_directories(out.dir, ec);
  const fs::path studyFile = out.dir / "study.yaml", seedsFile = out.dir / "seeds.jsonl";
  if (!fs::is_directory(out.dir, ec)) {
    err << "zan ensemble: cannot make the output directory " << out.dir.string() << "\n";
    return false;
  }
  const std::optional<std::string> existing = ReadText(studyFile);
  if (existing && !args.Has("--resume")) {
    err << "zan ensemble: " << out.dir.string() << " already holds a study; use --resume to complete it, or "
        << "another directory\n";
    return false;
  }
  if (existing && *existing != yaml) {
    err << "zan ensemble: " << studyFile.string() << " describes another study (or another lattice file "
        << "or ZAN version); nothing is resumed\n";
    return false;
  }
  if (!existing && !WriteFileAtomically(studyFile, yaml)) {
    err << "zan ensemble: cannot write " << studyFile.string() << "\n";
    return false;
  }
  out.records = ReadSeedRecords(seedsFile.string());
  if (!out.records.error.empty()) {
    err << "zan ensemble: " << out.records.error << "; nothing is resumed\n";
    return false;
  }
  for (const std::string& note : out.records.notes) err << "zan ensemble: " << note << "\n";
  // Only a torn last line is cut off, so that the next record starts on a line of its own.
  if (out.records.torn) {
    fs::resize_file(seedsFile, out.records.validBytes, ec);
    if (ec) {
      err << "zan ensemble: cannot drop the torn line of " << seedsFile.string() << "\n";
      return false;
    }
  }
  out.seeds.open(seedsFile, std::ios::binary | std::ios::app);
  if (!out.seeds) {
    err << "zan ensemble: cannot write " << seedsFile.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

std::vector<OptionSpec> EnsembleOptions() {
  std::vector<OptionSpec> options = {
      {"--seeds", true, {ValueKind::kWhole, 1, 1, 1.0, 1e7}, "N", "the number of seeds (required)"},
      {"--first-seed", true, {ValueKind::kWhole, 1, 1, -9e15, 9e15}, "K", "the first seed (default 1)"},
      {"--study", true, {ValueKind::kText}, "FILE.yaml", "the study from a file instead of the options below"},
      OutOption("the result directory (required)"),
      {"--threads", true, ThreadsOption().rule, "N", "seeds computed at once (default 0: all cores)"},
      {"--resume", false, {}, "", "complete DIR: only the missing seeds are computed"},
      JsonOption("print summary.json on stdout")};
  const std::vector<OptionSpec> study = EnsembleStudyOptions();
  options.insert(options.end(), study.begin(), study.end());
  return options;
}

namespace {

std::string EnsembleUsageLines() {
  return "Usage: zan ensemble LATTICE --seeds N [--first-seed K] [options | --study FILE.yaml]\n"
         "                    --out DIR [--threads N] [--resume] [--json]\n\n"
         "An error ensemble: seeds K .. K+N-1 (default K = 1) each misalign the ring as\n"
         "zan orbit --seed draws it (strength errors follow from the same generator), correct\n"
         "it and analyse it. Writes into DIR: study.yaml (the resolved study, ZAN's version and\n"
         "the lattice file's SHA-256; --study reads the same format), seeds.jsonl (one JSON\n"
         "object per finished seed, appended as it finishes) and summary.json (mean, std, min,\n"
         "max and 10/50/90 % percentiles of every number, the count of failed seeds, the\n"
         "dynamic-aperture envelope, the momentum-acceptance band and the design's own record)\n"
         "and pictures: ensemble_beta_beating, ensemble_da (the boundaries of all seeds over the\n"
         "design's, with the median), ensemble_momentum_acceptance (design, median, 10-90 %\n"
         "band) and ensemble_lifetime (a histogram), each as .wmf (.svg and .png with Qt).\n";
}

}  // namespace

std::string EnsembleUsage() { return HelpText(EnsembleCommand()); }

int RunEnsemble(const ParsedArgs& args, Streams io, UnitDistributor& distributor) {
  const bool gathers = distributor.Gathers();
  std::ostringstream silent;
  std::ostream& err = gathers ? io.err : silent;
  const std::optional<EnsembleDescription> description = Describe(args, err);
  if (!description) return kExitUsage;
  if (!args.Has("--out")) {
    err << "zan ensemble: --out DIR is required\n";
    return kExitUsage;
  }
  const EnsembleDescription& d = *description;
  Workspace workspace;
  if (!LoadLattice(workspace, d.latticeFile, d.segment, {io.out, err}, &silent)) return kExitUserError;
  LatticeModel design = workspace.lattice;
  if (const std::string problem = CheckEnsemble(design, d); !problem.empty()) {
    err << "zan ensemble: " << problem << "\n";
    return kExitUserError;
  }
  const EnsembleDesign reference = ComputeEnsembleDesign(design, d);
  if (!reference.solved) {
    err << "zan ensemble: the design lattice has no periodic solution\n";
    return kExitUserError;
  }
  // Units 0 .. N-1 are the seeds; unit N is the design analysed as a seed without errors,
  // computed alongside them.
  const int designUnit = EnsembleDesignUnit(d);
  const UnitCompute compute = EnsembleUnitCompute(design, reference, d);
  StudyDirectory dir;
  std::vector<int> missing;
  if (gathers) {
    const std::string yaml = EnsembleStudyYaml(d, FileSha256(d.latticeFile));
    if (!OpenStudyDirectory(args, yaml, dir, err)) return kExitUserError;
    for (int unit = 0; unit < d.seeds; ++unit) {
      if (dir.records.bySeed.count(d.firstSeed + unit) == 0) missing.push_back(unit);
    }
    err << "zan ensemble: " << missing.size() << " of " << d.seeds << " seeds to compute on "
        << distributor.Placement() << "\n";
  }
  const int toCompute = static_cast<int>(missing.size());
  // The design first, so that it runs beside the seeds rather than after them.
  if (gathers) missing.insert(missing.begin(), designUnit);
  InterruptibleWork work(err, "seeds");
  int failed = 0, seedsDone = 0;
  bool written = true;
  nlohmann::ordered_json designRecord;
  const auto started = std::chrono::steady_clock::now();
  const UnitResultSink sink = [&](int unit, const std::string& line) {
    nlohmann::ordered_json record = nlohmann::ordered_json::parse(line, nullptr, false);
    if (record.is_discarded()) return;  // nothing came back (a stopped unit)
    if (unit == designUnit) {
      designRecord = std::move(record);
      return;
    }
    if (!record.contains("seed")) return;
    if (!record.value("ok", false)) ++failed;
    dir.seeds << line << '\n';
    written = static_cast<bool>(dir.seeds.flush()) && written;
    const std::int64_t seed = record["seed"].get<std::int64_t>();
    dir.records.bySeed[seed] = std::move(record);
    // Progress with the time left from the mean time per finished seed so far.
    ++seedsDone;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double left = elapsed / seedsDone * (toCompute - seedsDone);
    const std::string time = DurationText(left);
    work.Report(seedsDone, toCompute,
                ", " + std::to_string(failed) + " failed" + (seedsDone < toCompute ? ", about " + time + " left" : ""));
  };
  UnitRunOptions options;
  options.stop = work.Stop();
  const int done = work.Run([&] { return distributor.Run(missing, compute, sink, options); });
  if (!gathers) return kExitOk;
  if (!written) {
    err << "zan ensemble: writing " << (dir.dir / "seeds.jsonl").string() << " failed\n";
    return kExitUserError;
  }
  err << "zan ensemble: " << seedsDone << " seeds computed, " << failed << " failed\n";
  if (done < static_cast<int>(missing.size())) {
    err << "zan ensemble: interrupted; " << dir.records.bySeed.size() << " of " << d.seeds
        << " seeds are in seeds.jsonl; --resume computes the others\n";
    return kExitUserError;
  }
  nlohmann::ordered_json summary = EnsembleSummary(dir.records.bySeed);
  summary["design"] = designRecord;
  if (!WriteEnsemblePictures(dir.dir, dir.records.bySeed, designRecord, d.da.plane, err)) return kExitUserError;
  if (!WriteFileAtomically(dir.dir / "summary.json", summary.dump(2) + "\n")) {
    err << "zan ensemble: cannot write " << (dir.dir / "summary.json").string() << "\n";
    return kExitUserError;
  }
  if (args.Has("--json")) io.out << summary.dump() << "\n";
  return kExitOk;
}

namespace {

int RunEnsembleOnThreads(const ParsedArgs& args, Streams io) {
  double threads = 0;
  ReadWhole(args, "--threads", threads);
  ThreadDistributor distributor(static_cast<int>(threads));
  return RunEnsemble(args, io, distributor);
}

}  // namespace

Command EnsembleCommand() {
  return {"ensemble",
          "error ensemble: many seeds of errors, corrected and analysed",
          EnsembleUsageLines(),
          EnsembleOptions(),
          RunEnsembleOnThreads,
          1,
          "Progress goes to stderr. Ctrl-C keeps every finished seed (exit 1); --resume\n"
          "completes the run. A seed whose orbit or correction fails is recorded with its\n"
          "reason (\"ok\": false) and the study goes on.\n"};
}

}  // namespace zan::cli
