/*
 * Takes optimised LGB profiles into a lattice model and back: CreateLgb writes a profile as one
 * optics marker, one bend per slice and a segment listing them, and ListLgbs, ReadLgb and
 * DeleteLgb find that group again by name. Each test builds the small lattice, optimises a study
 * for a profile and compares the model's contents with it. Position matters throughout: new
 * elements are appended after the existing ones, while a new segment goes to the front, so the
 * tests address both by fixed index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "studies/lgb/lgb_lattice.h"

namespace zan {
namespace {

// Leaves one element and one segment in the model, the base to which the expected counts below
// add.
LatticeModel SmallLattice() {
  LatticeModel model;
  Element drift;
  drift.name = "D1";
  InitElement(drift, kDrift, model.glob);
  drift.length = 1.0;
  model.definedElements.push_back(drift);
  Segment ring;
  ring.name = "RING";
  ring.items.push_back({"D1", true, false, 1});
  model.segments.push_back(ring);
  return model;
}

// InitLgbReference has to come first: it sets up the constants and the homogeneous profile from
// which OptimiseLgb starts. Apart from the mode the default parameters stay: 4 degrees, 0.4 m, 12
// slices.
LgbStudy Optimised(LgbMode mode) {
  LgbStudy study;
  study.parameters.mode = mode;
  InitLgbReference(study);
  PowellControl control;
  OptimiseLgb(study, control);
  return study;
}

TEST(LgbLattice, CreateMakesMarkerBendsAndAFirstSegment) {
  LatticeModel model = SmallLattice();
  const LgbStudy study = Optimised(LgbMode::kHalfSymmetric);
  ASSERT_EQ(CreateLgb(model, "A", study.profile), "");
  ASSERT_EQ(model.definedElements.size(), 1u + 13u);
  ASSERT_EQ(model.segments.size(), 2u);
  const Segment& s = model.segments[0];
  EXPECT_EQ(s.name, "A");
  EXPECT_EQ(s.periods, 1);
  ASSERT_EQ(s.items.size(), 13u);
  EXPECT_EQ(s.items[0].name, "AOM");
  EXPECT_EQ(s.items[1].name, "A00");
  EXPECT_EQ(s.items[10].name, "A09");
  EXPECT_EQ(s.items[12].name, "A11");
  const Element& marker = model.definedElements[1];
  EXPECT_EQ(marker.kind, kOpticsMarker);
  // Compared exactly: the marker must hold the start optics unrounded. The vertical beta is
  // expected as a plain 1, not as a value of the profile.
  EXPECT_EQ(marker.markerOptics.betax, study.profile.start.beta0);
  EXPECT_EQ(marker.markerOptics.etax, study.profile.start.d0);
  EXPECT_EQ(marker.markerOptics.betay, 1.0);
  double before = 0.0;
  // The bends start at index 2, behind the drift and the marker. Their faces are all parallel to
  // the entrance of the first: slices of 1 and 2 degrees get edges 0 and 1, then -1 and 3, so the
  // two edges at each inner boundary cancel.
  for (int i = 0; i < 12; ++i) {
    const Element& e = model.definedElements[static_cast<size_t>(i) + 2];
    EXPECT_EQ(e.kind, kBending);
    EXPECT_EQ(e.length, study.profile.ds[static_cast<size_t>(i)]);
    EXPECT_DOUBLE_EQ(e.bend.angle, study.profile.b[static_cast<size_t>(i)] * e.length);
    EXPECT_DOUBLE_EQ(e.bend.edge1, -before);
    before += e.bend.angle;
    EXPECT_DOUBLE_EQ(e.bend.edge2, before);
  }
  EXPECT_NEAR(before, study.constants.phi, 1e-12);
  EXPECT_EQ(ListLgbs(model), std::vector<std::string>{"A"});
}

TEST(LgbLattice, NamesThatExistOrCollideAreRefused) {
  LatticeModel model = SmallLattice();
  Element x;
  x.name = "LGBX";
  InitElement(x, kDrift, model.glob);
  model.definedElements.push_back(x);
  const LgbStudy study = Optimised(LgbMode::kHalfSymmetric);
  // LGBX is none of the names that would be created (LGBOM, LGB00 and so on); an element that
  // merely begins with the new name is enough for a refusal.
  EXPECT_EQ(CreateLgb(model, "LGB", study.profile), "LGB exists already! Find other name.");
  EXPECT_EQ(CreateLgb(model, "RING", study.profile), "RING exists already! Find other name.");
  EXPECT_NE(CreateLgb(model, "ABCDEFGHIJKLMN", study.profile), "");  // 14: slice names would clash
  EXPECT_NE(CreateLgb(model, "", study.profile), "");
  // The four refusals must leave the model untouched: D1, LGBX and the segment RING.
  EXPECT_EQ(model.definedElements.size(), 2u);
  EXPECT_EQ(model.segments.size(), 1u);
  EXPECT_EQ(CreateLgb(model, "ABCDEFGHIJKLM", study.profile), "");
  EXPECT_EQ(model.segments[0].items[12].name, "ABCDEFGHIJKLM11");
}

TEST(LgbLattice, ReadBackGivesTheSameProfileAndMode) {
  for (const LgbMode mode : {LgbMode::kHalfSymmetric, LgbMode::kDispersionSuppressor}) {
    LatticeModel model = SmallLattice();
    const LgbStudy study = Optimised(mode);
    ASSERT_EQ(CreateLgb(model, "LGB", study.profile), "");
    std::string error;
    const std::optional<LgbFromLattice> lgb = ReadLgb(model, "LGB", error);
    ASSERT_TRUE(lgb) << error;
    EXPECT_EQ(lgb->mode, mode);
    EXPECT_NEAR(lgb->angleDeg, 4.0, 1e-12);
    EXPECT_NEAR(lgb->length, 0.4, 1e-12);
    LgbStudy loaded;
    LoadLgb(loaded, *lgb);
    EXPECT_EQ(loaded.parameters.slices, 12);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(loaded.profile.b[i], study.profile.b[i], 1e-12);
    // Compared as a ratio because I5 is far below 1 here (the homogeneous bend has about 7e-7),
    // where an absolute tolerance of 1e-12 would be much looser.
    EXPECT_NEAR(loaded.profile.i5 / study.profile.i5, 1.0, 1e-12);
    EXPECT_NEAR(loaded.focusBeta / study.focusBeta, 1.0, 1e-12);
    EXPECT_NEAR(loaded.focusValue, study.focusValue, 1e-12);
  }
}

// The limit between the modes lies somewhere between 0.00005 and 0.001 in magnitude, and the sign
// of alpha plays no part.
TEST(LgbLattice, ModeFollowsTheMarkersAlpha) {
  struct Case {
    double alphax;
    LgbMode mode;
  };
  for (const Case c : {Case{0.00005, LgbMode::kHalfSymmetric}, Case{0.001, LgbMode::kDispersionSuppressor},
                       Case{-0.001, LgbMode::kDispersionSuppressor}}) {
    LatticeModel model = SmallLattice();
    ASSERT_EQ(CreateLgb(model, "LGB", Optimised(LgbMode::kHalfSymmetric).profile), "");
    model.definedElements[1].markerOptics.alphax = c.alphax;
    std::string error;
    EXPECT_EQ(ReadLgb(model, "LGB", error)->mode, c.mode) << c.alphax;
  }
}

TEST(LgbLattice, OnlyMarkerAndBendsNamedAfterTheSegmentAreLgbs) {
  LatticeModel model = SmallLattice();
  ASSERT_EQ(CreateLgb(model, "B", Optimised(LgbMode::kHalfSymmetric).profile), "");
  Segment notLgb = model.segments[0];
  notLgb.name = "C";  // items do not begin with C
  model.segments.push_back(notLgb);
  Segment withDrift = model.segments[0];
  withDrift.name = "D";
  // D1 begins with the segment's name D, so the name rule is met and only the element kind, a
  // drift, can rule this segment out.
  for (SegmentItem& item : withDrift.items) item.name = "D1";
  model.segments.push_back(withDrift);
  EXPECT_EQ(ListLgbs(model), std::vector<std::string>{"B"});
  std::string error;
  EXPECT_FALSE(ReadLgb(model, "C", error));
  EXPECT_NE(error, "");
}

TEST(LgbLattice, DeleteRemovesItsElementsAndSegmentOnly) {
  LatticeModel model = SmallLattice();
  ASSERT_EQ(CreateLgb(model, "LGB", Optimised(LgbMode::kHalfSymmetric).profile), "");
  ASSERT_EQ(CreateLgb(model, "M", Optimised(LgbMode::kDispersionSuppressor).profile), "");
  EXPECT_TRUE(DeleteLgb(model, "LGB"));
  EXPECT_FALSE(DeleteLgb(model, "LGB"));
  // D1 plus the marker and 12 bends of M remain.
  ASSERT_EQ(model.definedElements.size(), 14u);
  EXPECT_EQ(model.definedElements[0].name, "D1");
  EXPECT_EQ(model.definedElements[1].name, "MOM");
  ASSERT_EQ(model.segments.size(), 2u);
  EXPECT_EQ(model.segments[0].name, "M");
  EXPECT_EQ(model.segments[1].name, "RING");
  EXPECT_EQ(ListLgbs(model), std::vector<std::string>{"M"});
}

}  // namespace
}  // namespace zan
