// The LGB optimiser: the parameters of a design, the homogeneous bend it is compared with,
// the working profile, and the minimisation of I5 over the slice curvatures and the focusing.
#pragma once

#include <functional>
#include <string>

#include "numerics/powell.h"
#include "studies/lgb/lgb_model.h"

namespace zan {

struct LgbParameters {
  double energy = 1.0;     // beam energy [GeV]
  double angleDeg = 4.0;   // total angle [deg]
  double length = 0.4;     // [m]
  int slices = 12;         // 1..22
  LgbMode mode = LgbMode::kHalfSymmetric;
  bool fixBeta = false;    // hold the focus beta at betaFixed
  double betaFixed = 0.06; // [m]
  bool limitField = false; // keep every slice's field at or below fieldMax
  double fieldMax = 5.0;   // [T]
};

// Empty when the parameters describe a bend the model can handle, else why not.
std::string LgbParametersError(const LgbParameters& parameters);

struct LgbStudy {
  LgbParameters parameters;
  LgbConstants constants;
  LgbHomogeneousFigures reference;  // closed forms of the homogeneous bend
  LgbProfile referenceProfile;      // the homogeneous bend in slices
  LgbProfile profile;               // the working profile
  double focusBeta = 0.0;   // beta at the centre (half bend) or at the waist (suppressor)
  double focusValue = 0.0;  // start dispersion D0 (half bend) or waist position s_f (suppressor)
};

// Recomputes the constants and the reference figures of the current parameters and sets the
// working profile to the homogeneous bend at its optimum focusing. The parameters must be valid.
void InitLgbReference(LgbStudy& study);

// The field limit becomes x, or the field of the homogeneous bend when that is not below x.
// Returns the limit set.
double ClampMaxField(LgbStudy& study, double x);

enum class LgbRunEnd { kConverged, kInterrupted, kRanAway, kInvalid };

// Called after every objective evaluation with the count so far and the best I5.
using LgbProgress = std::function<void(long evaluations, double bestI5)>;

// Minimises the working profile's I5 from its present state: re-divides it into slices of equal
// angle, then varies the curvatures (within the bounds, total angle held), the start dispersion
// or waist position, and the focus beta unless it is fixed. Stops early when control.aborted is
// set (from any thread). On return the working profile holds the best point with its optics.
LgbRunEnd OptimiseLgb(LgbStudy& study, PowellControl& control, const LgbProgress& progress = {});

// Sets the working profile from curvatures, slice lengths and start optics (a loaded LGB) and
// derives the focus beta and value from the start optics.
void SetLgbProfile(LgbStudy& study, const std::vector<double>& b, const std::vector<double>& ds,
                   const LgbStart& start);

}  // namespace zan
