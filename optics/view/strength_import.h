// "import Q": quadrupole strengths read from lines NAME[PARAMETER]=VALUE, as written by an
// external optimiser into the lattice's "_mogares" directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

struct StrengthLine {
  std::string name;       // upper-cased
  std::string parameter;  // as written
  double value = 0.0;
};

// One line NAME[PARAMETER]=VALUE (blanks around the parts allowed); nothing for any other line
// or a value that is not a finite number.
std::optional<StrengthLine> ParseStrengthLine(std::string_view line);

// Sets k of every Quadrupole working copy named in a line whose parameter is exactly "k1";
// other lines are ignored. Returns the number of strengths set.
int ImportQuadrupoleStrengths(LatticeModel& model, const std::vector<std::string>& lines);

// The directory the strengths are chosen from: the working directory, the lattice name,
// "_mogares" and a path separator.
std::string StrengthImportDirectory(const LatticeModel& model);

}  // namespace zan
