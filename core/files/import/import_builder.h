// Turns an ImportedLattice (what a MAD-X or elegant file says) into ZAN's lattice model:
// names ZAN's format forbids are mapped to unique valid names, each source class becomes the
// ZAN kind that has the same physics (or a short segment of them: a thick octupole is a thin one
// between two half drifts), lines become segments, and the chosen line is expanded.
// Whatever ZAN cannot represent is refused or approximated with a message naming the element,
// its line and what was done.
#pragma once

#include <optional>
#include <string>

#include "core/files/import/imported_lattice.h"
#include "core/model/lattice_model.h"

namespace zan::import {

struct BuildOptions {
  std::string line;               // the line to use; empty: the file's USE, else the last line
  std::optional<double> energy;   // [GeV]; overrides the file's BEAM
};

// Fills `model` (reset first) and expands the chosen line. Messages are appended to
// source.messages; returns false when any is an error (the model is then not to be used).
bool BuildModel(ImportedLattice& source, const BuildOptions& options, LatticeModel& model);

}  // namespace zan::import
