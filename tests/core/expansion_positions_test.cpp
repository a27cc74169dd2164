// Path length and bending angle at the element centres, and the girders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "tests/core/expansion_test_util.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// Sums of a handful of lengths and angles: a few ulp of the totals.
constexpr double kSumTolerance = 1e-12;

TEST(ExpandLattice, CentreOfABendAfterADrift) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  b.AddBend("B", 2.0, 10.0);
  b.AddSegment("R", {"D", "B"});
  ASSERT_TRUE(Expand(b.model).valid);
  EXPECT_DOUBLE_EQ(b.model.lattice[1].s, 0.5);
  EXPECT_DOUBLE_EQ(b.model.lattice[1].bendAngle, 0.0);
  EXPECT_DOUBLE_EQ(b.model.lattice[2].s, 2.0);
  EXPECT_DOUBLE_EQ(b.model.lattice[2].bendAngle, 5.0 * kDegree);
}

// A reversed bend bends the same way; combined-function magnets bend too.
TEST(ExpandLattice, PathLengthAndAngleAccumulate) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  b.AddBend("B", 2.0, 10.0);
  Element& c = b.Add("C", kCombined, 1.0);
  c.combined.angle = 4.0 * kDegree;
  b.Add("Q", kQuadrupole, 0.5);
  b.Add("M", kMarker);
  b.AddSegment("R", {"D", "B", "-B", "C", "M", "Q"});
  ASSERT_TRUE(Expand(b.model).valid);
  struct Expected {
    double s;
    double degrees;
  };
  const std::vector<Expected> expected = {{0.5, 0.0},  {2.0, 5.0},  {4.0, 15.0},
                                          {5.5, 22.0}, {6.0, 24.0}, {6.25, 24.0}};
  ASSERT_EQ(b.model.LatticeCount(), static_cast<int>(expected.size()));
  for (size_t p = 1; p <= expected.size(); ++p) {
    SCOPED_TRACE("position " + std::to_string(p));
    EXPECT_NEAR(b.model.lattice[p].s, expected[p - 1].s, kSumTolerance);
    EXPECT_NEAR(b.model.lattice[p].bendAngle, expected[p - 1].degrees * kDegree, kSumTolerance);
  }
}

// Girder, quadrupole, bend, drift, Girder: one girder from the first to the second Girder
// element carrying the magnets between them.
TEST(ExpandLattice, GirderAroundMagnets) {
  LatticeBuilder b;
  b.Add("D", kDrift, 1.0);
  b.Add("G1", kGirder).girder.type = 1;
  b.Add("G2", kGirder).girder.type = 2;
  b.Add("Q", kQuadrupole, 0.5);
  b.AddBend("B", 2.0, 10.0);
  b.AddSegment("R", {"D", "G1", "Q", "B", "D", "G2", "Q"});
  ASSERT_TRUE(Expand(b.model).valid);
  const LatticeModel& m = b.model;
  ASSERT_EQ(m.girders.size(), 1u);
  const Girder& g = m.girders[0];
  EXPECT_NEAR(g.sStart, 1.0, kSumTolerance);
  EXPECT_NEAR(g.sEnd, 4.5, kSumTolerance);
  EXPECT_EQ(g.angleStart, 0.0);
  EXPECT_NEAR(g.angleEnd, 10.0 * kDegree, kSumTolerance);
  EXPECT_EQ(g.typeStart, 1);
  EXPECT_EQ(g.typeEnd, 2);
  std::vector<int> girder;
  std::vector<bool> mountable;
  for (size_t p = 1; p < m.lattice.size(); ++p) {
    girder.push_back(m.lattice[p].girder);
    mountable.push_back(m.lattice[p].mountable);
  }
  EXPECT_EQ(girder, (std::vector<int>{-1, -1, 0, 0, -1, -1, -1}));
  EXPECT_EQ(mountable, (std::vector<bool>{false, false, true, true, false, false, true}));
}

TEST(ExpandLattice, GirdersOpenAndCloseInTurn) {
  LatticeBuilder b;
  b.Add("G", kGirder);
  b.Add("Q", kQuadrupole, 0.5);
  b.AddSegment("R", {"G", "Q", "G", "G", "Q", "G", "Q", "G", "Q"});
  ASSERT_TRUE(Expand(b.model).valid);
  const LatticeModel& m = b.model;
  ASSERT_EQ(m.girders.size(), 3u);
  EXPECT_EQ(m.lattice[2].girder, 0);
  EXPECT_EQ(m.lattice[5].girder, 1);
  EXPECT_EQ(m.lattice[7].girder, -1);
  EXPECT_EQ(m.lattice[9].girder, 2);
  // The last girder is never closed: its end stays 0.
  EXPECT_NEAR(m.girders[2].sStart, 1.5, kSumTolerance);
  EXPECT_EQ(m.girders[2].sEnd, 0.0);
  EXPECT_EQ(m.girders[2].angleEnd, 0.0);
}

// Misalignments belong to one expansion; a new one starts aligned.
TEST(ExpandLattice, ReexpansionClearsMisalignments) {
  LatticeBuilder b;
  b.Add("G", kGirder);
  b.Add("Q", kQuadrupole, 0.5);
  b.AddSegment("R", {"G", "Q", "G"});
  ASSERT_TRUE(Expand(b.model).valid);
  b.model.lattice[2].dx = 1e-4;
  b.model.lattice[2].roll = 1e-3;
  b.model.girders[0].misalignment[0] = 1e-4;
  ASSERT_TRUE(Expand(b.model).valid);
  EXPECT_EQ(b.model.lattice[2].dx, 0.0);
  EXPECT_EQ(b.model.lattice[2].roll, 0.0);
  EXPECT_EQ(b.model.girders[0].misalignment[0], 0.0);
}

}  // namespace
}  // namespace zan
