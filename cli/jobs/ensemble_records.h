// The records of an error ensemble: one JSON line per finished seed (seeds.jsonl, written by
// nlohmann-json), read back for --resume and for the summary, and the summary of all seeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studies/ensemble/ensemble_seed.h"

namespace zan::cli {

// One seed's record: "seed", "ok", "error" (null when ok), "notes", the orbit statistics
// before and after correction under the keys of `zan orbit --json` ("before", "after",
// "correctors"), "optics", "da" (keys of `zan da --json`) and "touschek" (keys of
// `zan touschek --json`), each present when analysed.
nlohmann::ordered_json SeedRecord(const EnsembleSeedResult& result);

// The records of seeds.jsonl by seed number. A last line without its line end or that does
// not parse (torn by a kill) is dropped with a note in `notes`; `validBytes` is the length of
// the file's sound part. A malformed line before the last makes `error` say which.
struct SeedRecords {
  std::map<std::int64_t, nlohmann::ordered_json> bySeed;
  std::vector<std::string> notes;
  std::string error;
  bool torn = false;                // the last line was dropped
  std::uintmax_t validBytes = 0;    // length of the lines before it
};
SeedRecords ReadSeedRecords(const std::string& path);

// The p-quantile of the finite values (linear between closest ranks); NaN when there are none.
double Quantile(std::vector<double> values, double p);

// The dynamic-aperture boundary of a record's "da": for every column of cells, the top of the
// cells that survive from the bottom row up (0 where the bottom cell is lost).
struct DaBoundary {
  std::vector<double> h, top;
};
DaBoundary BoundaryOf(const nlohmann::ordered_json& da);

// A momentum-acceptance side ("ma_pos" or "ma_neg") of a record's "touschek" along s.
struct AcceptanceCurve {
  std::vector<double> s, ma;
};
AcceptanceCurve AcceptanceOf(const nlohmann::ordered_json& touschek, const char* side);

// Per point, the p-quantile over the seeds' curves that have as many points as the first.
std::vector<double> PointQuantile(const std::vector<std::vector<double>>& curves, double p);

// summary.json: for every scalar, mean, standard deviation, minimum, maximum, 10/50/90 %
// percentiles over the seeds that have it, and the count of failed seeds; the envelope of the
// dynamic-aperture boundaries ("da_envelope": h and per column min, p10, p50, p90, max of the
// top) and the momentum-acceptance band along s ("momentum_acceptance_band": s and per side
// p10, p50, p90), when the records hold those analyses.
nlohmann::ordered_json EnsembleSummary(const std::map<std::int64_t, nlohmann::ordered_json>& records);

}  // namespace zan::cli
