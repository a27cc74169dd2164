// The charts of an error ensemble, from the seed records and the design's own record: the
// dynamic-aperture boundaries of every seed over the design's with their median, the momentum
// acceptance along s (design, median, 10-90 % band), a histogram of the Touschek lifetime and
// the beta beating per seed. `zan ensemble` writes them as pictures and the ensemble window
// draws the same charts on screen, so that files and window look alike.
#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "plot/pictures/ensemble_plot.h"
#include "tracking/aperture/da_grid.h"

namespace zan::cli {

using EnsembleRecords = std::map<std::int64_t, nlohmann::ordered_json>;

EnsembleChart EnsembleDaChart(const EnsembleRecords& records, const nlohmann::ordered_json& design, DaPlane plane);
EnsembleChart EnsembleAcceptanceChart(const EnsembleRecords& records, const nlohmann::ordered_json& design);
EnsembleChart EnsembleLifetimeChart(const EnsembleRecords& records, const nlohmann::ordered_json& design);
EnsembleChart EnsembleBetaBeatingChart(const EnsembleRecords& records);

// Whether any record holds the analysis `key` ("da", "touschek", "optics").
bool AnyRecordHas(const EnsembleRecords& records, const char* key);

}  // namespace zan::cli
