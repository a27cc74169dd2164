// The pictures of zan moga: for every pair of objectives the evaluated individuals (grey), the
// final non-dominated front (blue) and the starting lattice (a larger red cross); and the
// hypervolume of the population per generation.
#pragma once

#include <filesystem>
#include <ostream>

#include "cli/jobs/moga_charts.h"

namespace zan::cli {

// moga_front_A_B and moga_hypervolume in DIR; false after a message on `err`.
bool WriteMogaPictures(const std::filesystem::path& dir, const MogaPictureData& data, std::ostream& err);

}  // namespace zan::cli
