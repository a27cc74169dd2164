// Integrated strengths of sextupole and octupole families as an optimisation records them (b3L
// [1/m^2] of a Sextupole, k L when thick and k when thin, or of a Multipole of order 3; b4L
// [1/m^3] of a Multipole of order 4), put into the working copies of a lattice, so that a point
// of a front becomes the lattice the other windows show and commit or revert.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

using FamilyStrength = std::pair<std::string, double>;  // family name, b3L or b4L

// Sets every working copy of each family; nothing changes, and the message says why, when a
// family is not in the lattice or is no sextupole or octupole (or a thick one of zero length).
std::string ApplyFamilyStrengths(LatticeModel& model, const std::vector<FamilyStrength>& strengths);

}  // namespace zan
