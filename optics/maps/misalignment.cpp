#include "optics/maps/misalignment.h"

#include <cmath>

namespace zan {

void MisalignmentTransform(Vector5& orbit, ElementSide side, const Misalignment& m, double angle) {
  const double s = side == ElementSide::kEntry ? 1.0 : -1.0;
  // The bend's half angle turns the frame of the roll axis: rolled about the chord.
  const double a = std::sin(angle / 2.0);
  const double x = orbit[0], y = orbit[2];
  const double xpTilted = orbit[1] + s * a;
  const double yp = orbit[3];
  orbit[0] = x - s * (m.roll * y + m.dx);
  orbit[2] = y + s * (m.roll * x - m.dy);
  orbit[3] = yp + s * m.roll * xpTilted;
  orbit[1] = xpTilted - s * m.roll * yp - s * a;
}

}  // namespace zan
