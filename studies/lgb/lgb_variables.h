// Between the optimiser's unbounded variables and the bounded slice curvatures of an LGB, the
// normalisation of the total angle, and the re-division of a profile into slices of equal angle.
#pragma once

#include <span>

#include "studies/lgb/lgb_model.h"

namespace zan {

// Curvature bounds of a run [1/m].
struct LgbBounds {
  double lower = 0.0;
  double upper = 1000.0;
};

// A curvature inside the bounds (pulled in by 1e-6 of the range) as an unbounded variable.
double CurvatureToVariable(double b, const LgbBounds& bounds);
// The inverse: a sigmoid that maps every variable into the bounds.
double VariableToCurvature(double x, const LgbBounds& bounds);

// Moves all curvatures towards one bound by a common fraction so that sum b ds = phi, as far as
// phi lies between lower L and upper L.
void NormaliseLgbAngle(std::span<double> b, std::span<const double> ds, const LgbBounds& bounds,
                       double phi, double length);

// Re-divides the profile (b, ds) into its number of slices of equal angle phi / n, keeping the
// curvature shape; s is recomputed, the optics are not. A boundary whose cumulative angle
// falls on an old boundary takes that old boundary's position.
void ResliceEqualAngle(LgbProfile& profile, double phi, double length);

}  // namespace zan
