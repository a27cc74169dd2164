// The lattice of one seed of an error ensemble as the study analyses it: the design with the
// seed's misalignments and strength errors, its orbit corrected and its tunes and chromaticity
// brought back as the description asks, so that any window or command can study that one
// machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/lattice_model.h"
#include "studies/ensemble/ensemble_description.h"

namespace zan {

// Nothing, with `error` set, when the design has no periodic solution or the seed's orbit or a
// correction fails.
std::optional<LatticeModel> EnsembleSeedLattice(const LatticeModel& design, const EnsembleDescription& description,
                                                std::int64_t seed, std::string& error);

}  // namespace zan
