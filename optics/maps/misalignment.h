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

// The change of frame on the coordinates one by one: side +1 at the entry, -1 at the exit, and
// a = sin(phi/2) of the element's bending angle phi. Inline so that tracking, which applies it
// to every particle at every misaligned element, runs the very arithmetic of the optics' orbit.
inline void MisalignCoordinates(double side, const Misalignment& m, double a, double& x, double& xp,
                                double& y, double& yp) {
  const double x0 = x, y0 = y, yp0 = yp;
  // The bend's half angle turns the frame of the roll axis: rolled about the chord.
  const double xpTilted = xp + side * a;
  x = x0 - side * (m.roll * y0 + m.dx);
  y = y0 + side * (m.roll * x0 - m.dy);
  yp = yp0 + side * m.roll * xpTilted;
  xp = xpTilted - side * m.roll * yp0 - side * a;
}

// Transforms the orbit at the entry (into the element frame) or at the exit (back to the
// lattice frame) of an element of bending angle `angle` (0 for elements that do not bend).
void MisalignmentTransform(Vector5& orbit, ElementSide side, const Misalignment& m, double angle);

}  // namespace zan
