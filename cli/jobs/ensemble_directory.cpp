/*
 * Loads an ensemble's result directory in the order study, seed records, summary. An unreadable
 * study or a bad seed record ends the read with `error` set, so callers must look at it before
 * using the rest; a missing summary merely adds a note. EnsembleLatticeFile then finds the lattice
 * that the study names.
 */
#include "cli/jobs/ensemble_directory.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "cli/jobs/ensemble_records.h"
#include "cli/jobs/ensemble_study_file.h"

namespace zan::cli {
namespace {

std::optional<std::string> ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

EnsembleDirectory ReadEnsembleDirectory(const std::filesystem::path& dir) {
  EnsembleDirectory out;
  const std::optional<std::string> yaml = ReadText(dir / "study.yaml");
  if (!yaml) {
    out.error = (dir / "study.yaml").string() + " cannot be read: not an ensemble result directory";
    return out;
  }
  std::string error;
  const std::optional<EnsembleDescription> description = ReadEnsembleStudyYaml(*yaml, error);
  if (!description) {
    out.error = (dir / "study.yaml").string() + ": " + error;
    return out;
  }
  out.description = *description;
  // A missing seeds.jsonl is no error here: it yields no records.
  SeedRecords records = ReadSeedRecords((dir / "seeds.jsonl").string());
  if (!records.error.empty()) {
    out.error = records.error;
    return out;
  }
  out.records = std::move(records.bySeed);
  out.notes = std::move(records.notes);
  const std::optional<std::string> summary = ReadText(dir / "summary.json");
  // Parsing with exceptions off turns malformed text into a discarded value, which is no object
  // and so ends up in the same branch as a missing file.
  const nlohmann::ordered_json parsed =
      summary ? nlohmann::ordered_json::parse(*summary, nullptr, false) : nlohmann::ordered_json();
  if (parsed.is_object() && parsed.contains("design")) {
    out.design = parsed["design"];
  } else {
    out.notes.push_back("no summary.json: the run is incomplete, the design's own record is missing");
  }
  return out;
}

std::filesystem::path EnsembleLatticeFile(const std::filesystem::path& dir, const EnsembleDescription& description) {
  std::error_code ec;
  const std::filesystem::path recorded = description.latticeFile;
  if (std::filesystem::is_regular_file(recorded, ec)) return recorded;
  // For a directory runs/a and the recorded name ring.lat this tries runs/ring.lat. An absolute
  // path that no longer exists is not searched for elsewhere.
  if (recorded.is_relative()) {
    const std::filesystem::path beside = dir.parent_path() / recorded;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
  }
  return {};
}

}  // namespace zan::cli
