// The pictures of zan ensemble, from the seed records and the design's own record: the
// dynamic-aperture boundaries of every seed over the design's with their median, the momentum
// acceptance along s (design, median, 10-90 % band), a histogram of the Touschek lifetime and
// the beta beating per seed. Each as ensemble_NAME.wmf, and .svg and .png when the build has Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "plot/pictures/ensemble_plot.h"
#include "tracking/aperture/da_grid.h"

namespace zan::cli {

// Writes one chart as STEM.wmf, and .svg and .png when the build has Qt; false after
// "zan COMMAND: why" on `err`.
bool WriteChartPictures(const std::filesystem::path& stem, const EnsembleChart& chart, const std::string& command,
                        std::ostream& err);

// Writes the pictures whose analyses the records hold (the dynamic aperture of `plane`); false
// after a message on `err`.
bool WriteEnsemblePictures(const std::filesystem::path& dir,
                           const std::map<std::int64_t, nlohmann::ordered_json>& records,
                           const nlohmann::ordered_json& design, DaPlane plane, std::ostream& err);

}  // namespace zan::cli
