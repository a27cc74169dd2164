// "Overwrite Markers ?": the optics of the current run stored into OpticsMarker elements, so
// that a later run (or a later session, once the lattice is saved) can start from them.
#pragma once

#include <span>

#include "core/model/lattice_model.h"
#include "optics/output/optics_table.h"

namespace zan {

// For the OpticsMarker at each lattice position p (the first positions of the markers, as
// OpticsMarkerPositions lists them): betax, alphax, betay, alphay, Dx, Dx', the orbit x, x', y,
// y' from row p of column 0 and the run's momentum deviation; the vertical dispersion stays.
// Slopes are multiplied by the position's orientation, as a start from the marker reads them.
// The record is written into the working copy and into the definition of that name: markers
// are not among the parameters that "Save changes ?" compares, and the values must survive
// saving the lattice. Positions that hold no OpticsMarker are passed over.
void OverwriteMarkers(LatticeModel& model, const OpticsTable& table, std::span<const int> positions);

}  // namespace zan
