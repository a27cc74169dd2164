// The pictures of zan moga: for every pair of objectives the evaluated individuals (grey), the
// final non-dominated front (blue) and the starting lattice (a larger red cross); and the
// hypervolume of the population per generation.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zan::cli {

struct MogaPictureData {
  std::vector<std::string> objectives;        // names, with units, in order
  std::vector<std::vector<double>> evaluated;  // objective values of every successful evaluation
  std::vector<std::vector<double>> front;      // of the final front
  std::optional<std::vector<double>> start;    // of the starting lattice, when it evaluated
  std::vector<double> hypervolume;             // per generation from 0
};

// moga_front_A_B and moga_hypervolume in DIR; false after a message on `err`.
bool WriteMogaPictures(const std::filesystem::path& dir, const MogaPictureData& data, std::ostream& err);

}  // namespace zan::cli
