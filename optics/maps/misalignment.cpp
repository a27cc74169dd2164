/*
 * Applies the scalar frame change to the first four orbit components, turning the side into a
 * sign.
 */
#include "optics/maps/misalignment.h"

#include <cmath>

namespace zan {

void MisalignmentTransform(Vector5& orbit, ElementSide side, const Misalignment& m, double angle) {
  MisalignCoordinates(side == ElementSide::kEntry ? 1.0 : -1.0, m, std::sin(angle / 2.0), orbit[0], orbit[1],
                      orbit[2], orbit[3]);
}

}  // namespace zan
