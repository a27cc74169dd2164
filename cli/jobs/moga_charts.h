// The charts of a nonlinear optimisation: for a pair of objectives the evaluated individuals
// (grey), the non-dominated front (blue) and the starting lattice (a larger red cross); and the
// hypervolume of the population per generation. `zan moga` writes them as pictures and the
// optimisation window draws the same charts on screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/pictures/ensemble_plot.h"

namespace zan::cli {

struct MogaPictureData {
  std::vector<std::string> objectives;        // names, with units, in order
  std::vector<std::vector<double>> evaluated;  // objective values of every successful evaluation
  std::vector<std::vector<double>> front;      // of the final front
  std::optional<std::vector<double>> start;    // of the starting lattice, when it evaluated
  std::vector<double> hypervolume;             // per generation from 0
};

// Objectives `a` (across) and `b` (up).
EnsembleChart MogaFrontChart(const MogaPictureData& data, size_t a, size_t b);
EnsembleChart MogaHypervolumeChart(const MogaPictureData& data);

}  // namespace zan::cli
