// Small rings for the tracking tests: a FODO cell with bends, with or without sextupoles,
// repeated P times.
#pragma once

#include "tests/optics/test_lattices.h"

namespace zan::test {

// QF D B D QD D B D (4.6 m): stable in both planes, phase advance per cell about 0.2 / 0.2.
// With sextupoles, SF and SD (2 slices each) sit beside the quadrupoles.
inline LatticeModel FodoRing(int periods, bool sextupoles, double sf = 30.0, double sd = -40.0) {
  LineBuilder b(3.0, periods);
  const Element d = Drift("D", 0.5);
  const Element bend = Bend("B", 1.0, 0.13);
  b.Place(Quadrupole("QF", 0.3, 1.5));
  if (sextupoles) b.Place(Sextupole("SF", 0.2, sf, 2));
  b.Place(d).Place(bend).Place(d);
  b.Place(Quadrupole("QD", 0.3, -1.5));
  if (sextupoles) b.Place(Sextupole("SD", 0.2, sd, 2));
  b.Place(d).Place(bend).Place(d);
  LatticeModel m = b.Model();
  m.glob.periods = periods;
  return m;
}

}  // namespace zan::test
