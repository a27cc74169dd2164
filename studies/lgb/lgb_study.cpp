/*
 * Builds the starting design of a bend and searches for the slice curvatures and focusing that
 * give the smallest I5. InitLgbReference comes first, because the other functions read the
 * constants and reference figures it stores in the study. OptimiseLgb turns the working profile
 * into one vector of unbounded variables; each trial vector is mapped back, scaled to the total
 * angle, given start optics and evaluated in place. The study therefore changes throughout a run,
 * and the best point is kept separately so that a run that does not converge can still end on it.
 */
#include "studies/lgb/lgb_study.h"

#include <cmath>
#include <vector>

#include "studies/lgb/lgb_variables.h"

namespace zan {
namespace {

constexpr double kRunAwayVariable = 1e8;
constexpr double kPowellStep = 0.5;
constexpr double kPowellTolerance = 0.001;
constexpr double kUnlimitedCurvature = 1000.0;  // [1/m]

// Field over magnetic rigidity is curvature: at 1 GeV the rigidity is about 3.336 T m, so a 5 T
// limit gives 1.5 1/m. The lower bound keeps its default of zero, so no slice bends backwards.
LgbBounds BoundsOf(const LgbStudy& study) {
  LgbBounds bounds;
  bounds.upper = study.parameters.limitField ? study.parameters.fieldMax / study.constants.brho
                                             : kUnlimitedCurvature;
  return bounds;
}

// The best point of a run: curvatures and the start variables.
struct LgbBest {
  double value = 1e20;
  std::vector<double> b;
  double focusBeta = 0.0, focusValue = 0.0;
};

}  // namespace

// The negated comparisons reject NaN too, which a plain "<= 0" test would let through. The fixed
// beta and the field limit are checked only when their switch is on.
std::string LgbParametersError(const LgbParameters& p) {
  if (!(p.energy > 0.0) || !std::isfinite(p.energy)) return "the beam energy must be positive";
  if (!(p.angleDeg > 0.0) || !std::isfinite(p.angleDeg)) return "the angle must be positive";
  if (!(p.length > 0.0) || !std::isfinite(p.length)) return "the length must be positive";
  if (p.slices < 1 || p.slices > kLgbMaxSlices) return "the number of slices must be 1 to 22";
  if (p.fixBeta && !(p.betaFixed > 0.0)) return "the fixed beta must be positive";
  if (p.limitField && !(p.fieldMax > 0.0)) return "the field limit must be positive";
  return "";
}

void InitLgbReference(LgbStudy& study) {
  const LgbParameters& p = study.parameters;
  study.constants = MakeLgbConstants(p.energy, p.angleDeg, p.length);
  study.reference = HomogeneousLgbFigures(study.constants, p.mode);
  study.profile = HomogeneousLgbProfile(study.constants, p.slices);
  study.profile.start = study.reference.start;
  study.focusBeta = study.reference.focusBeta;
  study.focusValue = study.reference.focusValue;
  ComputeLgbOptics(study.profile, study.constants);
  study.referenceProfile = study.profile;
}

// A limit below the homogeneous field could not reach the total angle even with every slice at the
// limit. For 4 degrees over 0.4 m at 1 GeV that field is about 0.58 T, so 0.5 becomes 0.58 while 2
// stays 2.
double ClampMaxField(LgbStudy& study, double x) {
  const double homogeneous = study.constants.brho * study.constants.phi / study.parameters.length;
  study.parameters.fieldMax = homogeneous >= x ? homogeneous : x;
  return study.parameters.fieldMax;
}

void SetLgbProfile(LgbStudy& study, const std::vector<double>& b, const std::vector<double>& ds,
                   const LgbStart& start) {
  LgbProfile& p = study.profile;
  // Sizes the boundary arrays to one more than the slices, which ComputeLgbOptics relies on. It
  // also replaces the old profile, so b and ds must not refer to that profile's own vectors.
  p = HomogeneousLgbProfile(study.constants, static_cast<int>(b.size()));
  p.b = b;
  p.ds = ds;
  p.start = start;
  ComputeLgbOptics(p, study.constants);
  if (study.parameters.mode == LgbMode::kHalfSymmetric) {
    study.focusBeta = start.beta0;
    study.focusValue = start.d0;
  } else {
    // Inverts LgbStartOf: a waist beta of 0.04 at 0.15 m gives alpha0 = 3.75 and beta0 = 0.6025,
    // and 0.6025 / 15.0625 is 0.04 again.
    study.focusBeta = start.beta0 / (1.0 + start.alpha0 * start.alpha0);
    study.focusValue = start.alpha0 * study.focusBeta;
  }
}

LgbRunEnd OptimiseLgb(LgbStudy& study, PowellControl& control, const LgbProgress& progress) {
  LgbProfile& p = study.profile;
  const LgbParameters& par = study.parameters;
  const LgbConstants& c = study.constants;
  const int n = p.Slices();
  const bool freeBeta = !par.fixBeta;
  // Layout of the vector: n curvature variables, the focus value, then the root of the focus beta
  // if it is free. Twelve slices make 14 variables, or 13 with beta fixed.
  const int count = n + (freeBeta ? 2 : 1);
  if (n < 1 || count > kPowellMaxVariables) return LgbRunEnd::kInvalid;

  control.step = kPowellStep;
  // The slice lengths set here stay fixed for the whole run; only the curvatures vary.
  ResliceEqualAngle(p, c.phi, par.length);
  const LgbBounds bounds = BoundsOf(study);
  std::vector<double> x(static_cast<size_t>(count));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = CurvatureToVariable(p.b[static_cast<size_t>(i)], bounds);
  x[static_cast<size_t>(n)] =
      par.mode == LgbMode::kHalfSymmetric ? study.reference.focusValue : study.focusValue;
  // Squaring this variable in the objective keeps the trial beta from going negative.
  if (freeBeta) x[static_cast<size_t>(n) + 1] = std::sqrt(study.focusBeta);

  LgbBest best;
  best.b.resize(static_cast<size_t>(n));
  long evaluations = 0;
  const auto objective = [&](std::span<const double> v) {
    for (int i = 0; i < n; ++i) {
      const double xi = v[static_cast<size_t>(i)];
      if (std::abs(xi) > kRunAwayVariable) control.runAway = true;
      p.b[static_cast<size_t>(i)] = VariableToCurvature(xi, bounds);
    }
    NormaliseLgbAngle(p.b, p.ds, bounds, c.phi, par.length);
    study.focusBeta = freeBeta ? v[static_cast<size_t>(n) + 1] * v[static_cast<size_t>(n) + 1] : par.betaFixed;
    study.focusValue = v[static_cast<size_t>(n)];
    p.start = LgbStartOf(par.mode, study.focusBeta, study.focusValue);
    ComputeLgbOptics(p, c);
    const double value = p.i5;
    // A NaN value fails this comparison, so it cannot become the best point.
    if (value < best.value) {
      best.value = value;
      std::copy(p.b.begin(), p.b.end(), best.b.begin());
      best.focusBeta = study.focusBeta;
      best.focusValue = study.focusValue;
    }
    ++evaluations;
    if (progress) progress(evaluations, best.value);
    return value;
  };
  const PowellSummary summary = Powell(x, objective, kPowellTolerance, control);
  if (summary.end == PowellEnd::kConverged) {
    objective(x);  // the profile of the point Powell returns
  } else if (best.value < 1e20) {
    // These curvatures were stored after normalisation and the slice lengths have not changed
    // since, so the total angle needs no second scaling.
    p.b = best.b;
    study.focusBeta = best.focusBeta;
    study.focusValue = best.focusValue;
    p.start = LgbStartOf(par.mode, study.focusBeta, study.focusValue);
    ComputeLgbOptics(p, c);
  }
  // Tested first, so a run with a runaway variable is reported as such even if Powell converged.
  if (control.runAway || summary.end == PowellEnd::kNonFinite) return LgbRunEnd::kRanAway;
  if (summary.end == PowellEnd::kAborted) return LgbRunEnd::kInterrupted;
  if (summary.end == PowellEnd::kInvalidInput) return LgbRunEnd::kInvalid;
  return LgbRunEnd::kConverged;
}

}  // namespace zan
