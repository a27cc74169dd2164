// The units of an error-ensemble run, shared by `zan ensemble`, `zan-mpi ensemble` and the
// ensemble window: unit u < N is seed firstSeed + u, unit N the design analysed as a seed
// without errors (the line the charts draw the seeds over). A unit's result is its record as
// one JSON text.
#pragma once

#include "core/model/lattice_model.h"
#include "studies/distribution/unit_distribution.h"
#include "studies/ensemble/ensemble_seed.h"

namespace zan::cli {

inline int EnsembleDesignUnit(const EnsembleDescription& description) { return description.seeds; }

// A seed's record (SeedRecord) with its computing time "elapsed_s", or the design's record
// without "seed"; nothing when the stop flag ended the unit. `design`, `reference` and
// `description` must outlive the returned function.
UnitCompute EnsembleUnitCompute(const LatticeModel& design, const EnsembleDesign& reference,
                                const EnsembleDescription& description);

}  // namespace zan::cli
