// An error ensemble's result directory read back as `zan ensemble` wrote it, wherever it was
// made: the study (study.yaml), the seed records (seeds.jsonl) and the design's own record
// (summary.json's "design", absent while a run is incomplete).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/jobs/ensemble_charts.h"
#include "studies/ensemble/ensemble_description.h"

namespace zan::cli {

struct EnsembleDirectory {
  std::string error;  // empty when the directory was read
  std::vector<std::string> notes;  // a torn last line dropped, no summary yet
  EnsembleDescription description;
  EnsembleRecords records;
  nlohmann::ordered_json design;  // null when summary.json is missing
};

EnsembleDirectory ReadEnsembleDirectory(const std::filesystem::path& dir);

// The study's lattice file: as recorded when it exists, else the recorded name taken relative
// to the directory's parent (a study moved with its lattice); empty when neither exists.
std::filesystem::path EnsembleLatticeFile(const std::filesystem::path& dir, const EnsembleDescription& description);

}  // namespace zan::cli
