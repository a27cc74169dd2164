// Linear acceptances of the lattice at the current momentum: the largest Courant-Snyder
// invariants that pass every element aperture about the closed orbit, plane by plane and for a
// coupled particle.
#pragma once

#include "core/model/lattice_model.h"

namespace zan {

struct LinearAcceptanceResult {
  double ax = 1.0, ay = 1.0;  // acceptances [m rad]
  // Where each minimum occurs (1-based lattice position, 0 = nowhere below the start value
  // of 1 m rad) and the aperture there [m].
  int positionX = 0, positionY = 0;
  double apertureX = 0.0, apertureY = 0.0;
};

// Propagates the optics from the lattice's initial values (periodic solution and closed orbit
// at dpp, kicks on) and takes at every element exit A = min((a - u_co)^2, (a + u_co)^2)/beta
// per plane, a bracket that is not positive counting as 0. With element apertures the element's
// own aperture applies when positive, else the last one met (the global one before the first);
// without, the global apertures [mm].
LinearAcceptanceResult LinearAcceptance(const LatticeModel& model, bool elementApertures,
                                        double aperxMm, double aperyMm, double dpp);

// Largest total invariant h such that a particle with horizontal invariant (1 - r) h and
// vertical invariant r h fits the elliptical aperture at every element exit (the element's own
// apertures where positive, else the global ones). r is taken within [0, 1]; elements where the
// ellipse degenerates (a zero aperture or beta) are skipped.
double CoupledAcceptance(const LatticeModel& model, bool elementApertures, double r,
                         double aperxMm, double aperyMm, double dpp);

}  // namespace zan
