/*
 * Runs the LGB optimisation in both modes and checks the steps it is built from. A study is filled
 * with parameters, InitLgbReference derives constants, reference figures and a homogeneous start
 * profile from them, and OptimiseLgb then replaces the working profile by the best one found. The
 * later tests take the helpers alone with hand-computed numbers: the mapping between curvatures
 * and free variables, the scaling to a given total angle, the division into slices of equal angle,
 * and the parameter check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "studies/lgb/lgb_study.h"
#include "studies/lgb/lgb_variables.h"

namespace zan {
namespace {

// Parameters are set before InitLgbReference, since the constants and the reference follow from
// them; a later change needs another call.
LgbStudy Study(LgbMode mode) {
  LgbStudy study;
  study.parameters.energy = 3.0;
  study.parameters.mode = mode;
  InitLgbReference(study);
  return study;
}

double TotalAngle(const LgbProfile& p) {
  double a = 0.0;
  for (size_t i = 0; i < p.b.size(); ++i) a += p.b[i] * p.ds[i];
  return a;
}

class LgbOptimiseTest : public ::testing::TestWithParam<LgbMode> {};

TEST_P(LgbOptimiseTest, DefaultsGiveLessI5ThanTheHomogeneousBendReproducibly) {
  LgbStudy a = Study(GetParam());
  // After a reset the working profile is the homogeneous bend.
  EXPECT_EQ(a.profile.b, a.referenceProfile.b);
  EXPECT_NEAR(a.profile.i5 / a.reference.i5, 1.0, 1e-12);
  PowellControl control;
  ASSERT_EQ(OptimiseLgb(a, control), LgbRunEnd::kConverged);
  EXPECT_LT(a.profile.i5, 0.8 * a.reference.i5);
  // Whatever the optimiser does to the slices, the bend keeps its total angle and length, and no
  // slice bends backwards.
  EXPECT_NEAR(TotalAngle(a.profile), a.constants.phi, 1e-12);
  EXPECT_NEAR(a.profile.s.back(), a.parameters.length, 1e-12);
  for (const double b : a.profile.b) EXPECT_GE(b, 0.0);
  LgbStudy b = Study(GetParam());
  PowellControl again;
  OptimiseLgb(b, again);
  // Exact equality: a second run from a fresh study and a fresh control must repeat the first bit
  // for bit.
  EXPECT_EQ(a.profile.b, b.profile.b);
  EXPECT_EQ(a.profile.i5, b.profile.i5);
}

TEST_P(LgbOptimiseTest, FieldLimitAndFixedBetaHold) {
  LgbStudy study = Study(GetParam());
  study.parameters.limitField = true;
  study.parameters.fixBeta = true;
  study.parameters.betaFixed = 0.05;
  InitLgbReference(study);
  const double limit = ClampMaxField(study, 2.2);  // the homogeneous field is 1.75 T
  EXPECT_EQ(limit, 2.2);
  PowellControl control;
  ASSERT_EQ(OptimiseLgb(study, control), LgbRunEnd::kConverged);
  const double brho = study.constants.brho;
  for (const double b : study.profile.b) EXPECT_LE(b * brho, 2.2 + 1e-9);
  // The limit is active: without it the peak field is far above.
  EXPECT_GT(*std::max_element(study.profile.b.begin(), study.profile.b.end()) * brho, 2.1);
  EXPECT_EQ(study.focusBeta, 0.05);
  // The fixed beta is the one at the focus; LgbStartOf turns it into start optics according to the
  // mode.
  const LgbStart expected = LgbStartOf(GetParam(), 0.05, study.focusValue);
  EXPECT_DOUBLE_EQ(study.profile.start.beta0, expected.beta0);
}

INSTANTIATE_TEST_SUITE_P(Modes, LgbOptimiseTest,
                         ::testing::Values(LgbMode::kHalfSymmetric, LgbMode::kDispersionSuppressor));

TEST(LgbOptimise, InterruptKeepsTheBestProfileOfTheRun) {
  LgbStudy study = Study(LgbMode::kHalfSymmetric);
  PowellControl control;
  double best = 0.0;
  const LgbRunEnd end = OptimiseLgb(study, control, [&](long evaluations, double bestI5) {
    best = bestI5;
    // Relies on a report at exactly 200 evaluations. The best I5 last reported must then be that
    // of the profile left in the study.
    if (evaluations == 200) control.aborted = true;
  });
  EXPECT_EQ(end, LgbRunEnd::kInterrupted);
  EXPECT_NEAR(study.profile.i5, best, 1e-15 * best);
}

// With a lower limit the slices could not reach the total angle within the given length, as even
// the homogeneous bend needs this field throughout.
TEST(LgbOptimise, FieldLimitIsRaisedToTheHomogeneousField) {
  LgbStudy study = Study(LgbMode::kHalfSymmetric);
  const double homogeneous = study.constants.brho * study.constants.h0;
  EXPECT_DOUBLE_EQ(ClampMaxField(study, 0.1), homogeneous);
  EXPECT_DOUBLE_EQ(ClampMaxField(study, homogeneous * 2), homogeneous * 2);
}

TEST(LgbVariables, MappingStaysInsideTheBoundsAndInverts) {
  const LgbBounds bounds{0.0, 2.0};
  for (const double b : {0.0, 0.3, 1.0, 1.7, 2.0}) {
    const double x = CurvatureToVariable(b, bounds);
    // The round trip pulls values inwards by up to 1e-6 of the range at each end: 0 returns as
    // 0.000002, 2 as 1.999998, and the middle, 1, stays.
    EXPECT_NEAR(VariableToCurvature(x, bounds), 1e-6 * 2 + b * (1 - 2e-6), 1e-9) << b;
  }
  for (const double x : {-1e13, -1e6, -3.0, 0.0, 5.0, 1e6, 1e13}) {
    const double b = VariableToCurvature(x, bounds);
    EXPECT_GE(b, 0.0);
    EXPECT_LE(b, 2.0);
  }
  EXPECT_EQ(VariableToCurvature(1e12, bounds), 2.0);
  EXPECT_EQ(VariableToCurvature(-1e12, bounds), 0.0);
}

TEST(LgbVariables, AngleNormalisationScalesTowardsTheBound) {
  const std::vector<double> ds = {0.1, 0.2, 0.1};
  std::vector<double> b = {1.0, 2.0, 3.0};  // angle 0.8
  NormaliseLgbAngle(b, ds, {0.0, 10.0}, 0.4, 0.4);
  EXPECT_NEAR(b[0], 0.5, 1e-15);
  EXPECT_NEAR(b[2], 1.5, 1e-15);
  b = {1.0, 2.0, 3.0};
  // Each slice moves by the same fraction of its own distance to the bound, so none can pass it:
  // 1, 2, 3 become 2.125, 3, 3.875, with angle 0.2125 + 0.6 + 0.3875 = 1.2.
  NormaliseLgbAngle(b, ds, {0.0, 10.0}, 1.2, 0.4);  // up: towards 10 by (1.2-0.8)/(4-0.8)
  EXPECT_NEAR(b[0], 1.0 + 9.0 * 0.125, 1e-14);
  double angle = 0.0;
  for (size_t i = 0; i < b.size(); ++i) angle += b[i] * ds[i];
  EXPECT_NEAR(angle, 1.2, 1e-14);
}

TEST(LgbVariables, ResliceGivesEqualAnglesOfTheSameShape) {
  LgbProfile p;
  p.b = {4.0, 1.0, 1.0, 2.0};
  p.ds = {0.1, 0.1, 0.1, 0.1};
  p.s = {0.0, 0.1, 0.2, 0.3, 0.4};
  // The old slices hold 0.4, 0.1, 0.1 and 0.2 rad, so each new one must take 0.2; the curvatures
  // become 4, 4, 1 and 2.
  ResliceEqualAngle(p, 0.8, 0.4);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(p.b[i] * p.ds[i], 0.2, 1e-15);
  // The first 0.2 rad lie in the first old slice (0.4 rad over 0.1 m): 0.05 m.
  EXPECT_NEAR(p.ds[0], 0.05, 1e-12);
  // The second target, 0.4 rad, is the old boundary at 0.1 m.
  EXPECT_NEAR(p.ds[1], 0.05, 1e-12);
  // The next 0.2 rad: old slices 1 and 2 whole; the last 0.2 rad: old slice 3.
  EXPECT_NEAR(p.ds[2], 0.2, 1e-12);
  EXPECT_NEAR(std::accumulate(p.ds.begin(), p.ds.end(), 0.0), 0.4, 1e-15);
}

TEST(LgbParameters, RefusesWhatTheModelCannotHandle) {
  LgbParameters p;
  EXPECT_EQ(LgbParametersError(p), "");
  p.slices = 0;
  EXPECT_NE(LgbParametersError(p), "");
  p.slices = 23;
  EXPECT_NE(LgbParametersError(p), "");
  // Back to the defaults, so that each refusal below has a single cause. The slice counts 0 and 23
  // are both out of range.
  p = {};
  p.length = 0.0;
  EXPECT_NE(LgbParametersError(p), "");
  p = {};
  p.angleDeg = 0.0;
  EXPECT_NE(LgbParametersError(p), "");
}

}  // namespace
}  // namespace zan
