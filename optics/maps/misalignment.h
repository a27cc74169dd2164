// Misalignment of a lattice position: the orbit is moved into the element's frame at the entry
// and back at the exit. Offsets dx, dy [m] and a roll [rad] about the beam axis, the roll taken
// as a small-angle rotation; a rolled bend thereby gives the orbit a vertical kick of about
// roll x bending angle.
#pragma once

#include "numerics/matrix5.h"

namespace zan {

struct Misalignment {
  double dx = 0.0, dy = 0.0, roll = 0.0;
};

enum class ElementSide { kEntry, kExit };

// Transforms the orbit at the entry (into the element frame) or at the exit (back to the
// lattice frame) of an element of bending angle `angle` (0 for elements that do not bend).
void MisalignmentTransform(Vector5& orbit, ElementSide side, const Misalignment& m, double angle);

}  // namespace zan
