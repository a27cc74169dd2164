// Advances an optics state across one position of the expanded lattice.
#pragma once

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"

namespace zan {

// Applies the map of the element at `position` (1..LatticeCount()) with the given flags and
// momentum deviation. An orbit already lost (|x| + |y| > 1000 m, or not finite) skips the map;
// s always advances by the element length.
void ApplyElement(OpticsState& st, const LatticeModel& model, int position, int flags, double dpp);

// The same with the orientation given instead of the position's own (backward passes traverse
// every element reversed).
void ApplyElementOriented(OpticsState& st, const LatticeModel& model, int position,
                          int orientation, int flags, double dpp);

// Magnetic rigidity B rho [T m] of the beam energy [GeV].
inline double MagneticRigidity(double energyGeV) { return energyGeV / 0.299792458; }

}  // namespace zan
