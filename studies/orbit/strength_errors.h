// Relative strength errors of the magnets (rms of dK/K per class, cut-off Gaussian like the
// misalignments). Each erring lattice position gets its own copy of its element, marked as an
// instance like the monitors and correctors of the expansion, so that the errors of two
// positions of one magnet family differ while the family's name and other values stay.
#pragma once

#include "core/model/lattice_model.h"
#include "numerics/random.h"

namespace zan {

struct StrengthErrorInputs {
  double quad = 0.0;  // rms dK/K of the quadrupoles
  double bend = 0.0;  // rms dK/K of the bends' gradients (combined-function bends included)
  double sext = 0.0;  // rms dm/m of the sextupoles
  bool Any() const { return quad != 0.0 || bend != 0.0 || sext != 0.0; }
};

// Draws one factor 1 + rms * G for every position of an erring class in lattice order from
// `random` (cut at `cut` sigma), and gives the position a copy of its element with the strength
// scaled. Positions of a class with rms 0 draw nothing. Meant for a model without earlier
// strength errors (a fresh copy of the design).
void ApplyStrengthErrors(LatticeModel& model, const StrengthErrorInputs& inputs, double cut, UniformRandom& random);

}  // namespace zan
