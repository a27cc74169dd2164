// Misalignments from seeded cut-off Gaussians: reproducibility, the distribution of the draws,
// zero rms values, monitors left out, per-kind errors, girder joints, chained girders and
// magnets riding on their girders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "studies/orbit/orbit_misalignment.h"

namespace zan {
namespace {

LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  EXPECT_GT(model.LatticeCount(), 0) << text;
  return model;
}

std::vector<double> Offsets(const LatticeModel& model) {
  std::vector<double> v;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& e = model.lattice[static_cast<size_t>(j)];
    v.insert(v.end(), {e.dx, e.dy, e.roll});
  }
  for (const Girder& g : model.girders) v.insert(v.end(), std::begin(g.misalignment), std::end(g.misalignment));
  return v;
}

constexpr const char* kGirderCell =
    "D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1.1; S: Sextupole, L = 0.1, K = 5; M: Monitor;"
    "G1: Girder, TYP = 1; G0: Girder, TYP = 0;"
    "R: G1, Q, D, S, M, G1, D, G1, Q, D, Q, G1, D, G0, M, Q, G0, D, Q;";

MisalignmentInputs Everything(std::int64_t seed) {
  MisalignmentInputs in;
  in.elementDx = 50e-6;
  in.elementDy = 40e-6;
  in.elementRoll = 100e-6;
  in.girderDx = 30e-6;
  in.girderDy = 20e-6;
  in.girderRoll = 10e-6;
  in.jointDx = 5e-6;
  in.jointDy = 6e-6;
  in.seed = seed;
  return in;
}

TEST(OrbitMisalignment, SameSeedSameErrorsOtherSeedOthers) {
  LatticeModel a = Read(kGirderCell), b = Read(kGirderCell);
  GenerateMisalignments(a, Everything(17));
  GenerateMisalignments(b, Everything(17));
  EXPECT_EQ(Offsets(a), Offsets(b));
  GenerateMisalignments(b, Everything(18));
  EXPECT_NE(Offsets(a), Offsets(b));
  // Regenerating with the first seed reproduces the first errors ("re-set").
  GenerateMisalignments(b, Everything(17));
  EXPECT_EQ(Offsets(a), Offsets(b));
}

TEST(OrbitMisalignment, ZeroRmsGivesZeroErrorsWhateverTheSeed) {
  for (const std::int64_t seed : {0, 1, 123456789, -5}) {
    LatticeModel model = Read(kGirderCell);
    GenerateMisalignments(model, Everything(3));
    MisalignmentInputs zero;
    zero.seed = seed;
    GenerateMisalignments(model, zero);
    for (const double v : Offsets(model)) EXPECT_EQ(v, 0.0) << seed;
  }
}

// 10,000 monitors: the dx of each is one draw of a Gaussian of the asked rms cut at 2 rms.
// The rms of a unit Gaussian cut at c is sqrt(1 - 2 c phi(c) / (2 Phi(c) - 1)): 0.87962 at c = 2.
// The statistical error of the sample rms of 10,000 draws is about 0.5 %; 2 % is four sigma.
TEST(OrbitMisalignment, TenThousandDrawsHaveTheCutGaussianRms) {
  LatticeModel model = Read("M: Monitor; A: 100*M; R: 100*A;");
  ASSERT_EQ(model.LatticeCount(), 10000);
  for (const double cut : {2.0, 3.0}) {
    MisalignmentInputs in;
    in.elementDx = 30e-6;
    in.seed = 7;
    in.cut = cut;
    GenerateMisalignments(model, in);
    double sum = 0.0, squares = 0.0, largest = 0.0;
    for (int j = 1; j <= 10000; ++j) {
      const double v = model.lattice[static_cast<size_t>(j)].dx / in.elementDx;
      sum += v;
      squares += v * v;
      largest = std::max(largest, std::abs(v));
    }
    const double phi = std::exp(-cut * cut / 2.0) / std::sqrt(2.0 * std::acos(-1.0));
    const double expected = std::sqrt(1.0 - 2.0 * cut * phi / std::erf(cut / std::sqrt(2.0)));
    EXPECT_NEAR(std::sqrt(squares / 1e4), expected, 0.02 * expected) << cut;
    EXPECT_NEAR(sum / 1e4, 0.0, 0.04) << cut;  // four standard errors of the mean
    EXPECT_LE(largest, cut);
    EXPECT_GT(largest, 0.95 * cut);  // the cut is reached, not only respected
  }
}

TEST(OrbitMisalignment, MonitorsCanBeLeftAlignedAndKindsHaveErrorsOfTheirOwn) {
  LatticeModel model = Read("D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1; B: Bending, L = 1, T = 5; M: Monitor;"
                            "C: Q, D, B, M; R: 20*C;");
  MisalignmentInputs in;
  in.elementDx = 1e-4;
  in.byKind[kQuadrupole] = {3e-5, 2e-5, 0.0};
  in.includeMonitors = false;
  GenerateMisalignments(model, in);
  int quads = 0, bends = 0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& e = model.lattice[static_cast<size_t>(j)];
    const int kind = model.latticeElements[static_cast<size_t>(e.element)].kind;
    if (kind == kMonitor || kind == kDrift) {
      EXPECT_EQ(e.dx, 0.0);
      EXPECT_EQ(e.dy, 0.0);
    } else if (kind == kQuadrupole) {
      EXPECT_LE(std::abs(e.dx), 2 * 3e-5);
      EXPECT_LE(std::abs(e.dy), 2 * 2e-5);
      EXPECT_EQ(e.roll, 0.0);
      quads += e.dx != 0.0 && e.dy != 0.0;
    } else if (kind == kBending) {
      EXPECT_EQ(e.dy, 0.0);
      bends += e.dx != 0.0;
    }
  }
  EXPECT_EQ(quads, 20);
  EXPECT_EQ(bends, 20);
}

// Two girders joined at both ends (round the ring): the lines of neighbouring girders meet at
// the joint when the joint has no play of its own.
TEST(OrbitMisalignment, JoinedGirdersMeetAtTheirJoint) {
  LatticeModel model = Read("D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1; G1: Girder, TYP = 1;"
                            "R: G1, Q, D, Q, G1, D, G1, Q, D, Q, G1, D;");
  ASSERT_EQ(model.girders.size(), 2u);
  MisalignmentInputs in;
  in.girderDx = 1e-4;
  in.girderDy = 2e-4;
  in.seed = 11;
  const std::vector<GirderJoint> joints = GenerateMisalignments(model, in);
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_EQ(joints[0].closing, 0);
  EXPECT_EQ(joints[0].opening, 1);
  EXPECT_EQ(joints[1].closing, 1);
  EXPECT_EQ(joints[1].opening, 0);
  const Girder& g0 = model.girders[0];
  const Girder& g1 = model.girders[1];
  EXPECT_DOUBLE_EQ(joints[0].s, (g0.sEnd + g1.sStart) / 2.0);
  for (int plane = 0; plane < 2; ++plane) {
    const double at = joints[0].s;
    EXPECT_NEAR(GirderOffsetAt(g0, plane, at), GirderOffsetAt(g1, plane, at), 1e-18) << plane;
    EXPECT_NEAR(GirderOffsetAt(g0, plane, at), plane == 0 ? joints[0].dx : joints[0].dy, 1e-18);
    EXPECT_NE(GirderOffsetAt(g0, plane, at), 0.0);
  }
  // Round the ring: girder 1's end and girder 0's start meet half the gap beyond girder 1.
  const double length = 4.8, gap = g0.sStart + length - g1.sEnd;
  EXPECT_NEAR(GirderOffsetAt(g1, 0, g1.sEnd + gap / 2.0), GirderOffsetAt(g0, 0, g0.sStart - gap / 2.0), 1e-18);
}

struct JointCase {
  const char* name;
  const char* girders;  // the girder part of the segment
  size_t joints;
};
class OrbitJoints : public ::testing::TestWithParam<JointCase> {};

TEST_P(OrbitJoints, ClosingGirderLooksThreeGirdersAhead) {
  const JointCase c = GetParam();
  LatticeModel model = Read(std::string("D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1;"
                                        "GA: Girder, TYP = 0; GB: Girder, TYP = 1;") +
                            "R: " + c.girders + ";");
  MisalignmentInputs in;
  in.girderDx = 1e-4;
  EXPECT_EQ(GenerateMisalignments(model, in).size(), c.joints);
}

// Girders are written as opening, Q, closing: "GA, Q, GB" has opening type 0, closing type 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrbitJoints,
    ::testing::Values(
        JointCase{"PartnerThreeAhead", "GA, Q, GB, D, GA, Q, GA, D, GA, Q, GA, D, GB, Q, GA, D", 1},
        JointCase{"PartnerFourAhead", "GA, Q, GB, D, GA, Q, GA, D, GA, Q, GA, D, GA, Q, GA, D, GB, Q, GA", 0},
        JointCase{"NeverItself", "GA, Q, GB, D", 0},
        JointCase{"SingleGirders", "GB, Q, GB, D, GA, Q, GA", 0}),
    [](const ::testing::TestParamInfo<JointCase>& info) { return std::string(info.param.name); });

// A girder chained at both ends (types 2) rests on its neighbours; the magnets on it follow the
// girder exactly.
TEST(OrbitMisalignment, ChainedGirderRestsOnItsNeighbours) {
  LatticeModel model = Read("D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1; GA: Girder, TYP = 0; GC: Girder, TYP = 2;"
                            "R: GA, Q, D, Q, GA, D, GC, Q, D, Q, GC, D, GA, Q, D, Q, GA;");
  ASSERT_EQ(model.girders.size(), 3u);
  MisalignmentInputs in;
  in.girderDx = 1e-4;
  in.girderDy = 1e-4;
  in.elementDx = 5e-5;
  in.seed = 4;
  GenerateMisalignments(model, in);
  const Girder& g0 = model.girders[0];
  const Girder& g1 = model.girders[1];
  const Girder& g2 = model.girders[2];
  // The chained ends carry an element-sized error on top of the neighbour's line.
  EXPECT_LE(std::abs(GirderOffsetAt(g1, 0, g1.sStart) - GirderOffsetAt(g0, 0, g1.sStart)), 2 * 5e-5);
  EXPECT_LE(std::abs(GirderOffsetAt(g1, 0, g1.sEnd) - GirderOffsetAt(g2, 0, g1.sEnd)), 2 * 5e-5);
  // In dy the element rms is 0: exactly on the neighbours' lines.
  EXPECT_DOUBLE_EQ(GirderOffsetAt(g1, 1, g1.sStart), GirderOffsetAt(g0, 1, g1.sStart));
  EXPECT_DOUBLE_EQ(GirderOffsetAt(g1, 1, g1.sEnd), GirderOffsetAt(g2, 1, g1.sEnd));
  int onChained = 0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& e = model.lattice[static_cast<size_t>(j)];
    if (e.girder != 1) continue;
    ++onChained;
    EXPECT_DOUBLE_EQ(e.dx, GirderOffsetAt(g1, 0, e.s));
    EXPECT_DOUBLE_EQ(e.dy, GirderOffsetAt(g1, 1, e.s));
    EXPECT_DOUBLE_EQ(e.roll, g1.misalignment[4]);
  }
  EXPECT_EQ(onChained, 2);
}

TEST(OrbitMisalignment, ElementOnGirderFactorScalesOnlyMagnetsOnGirders) {
  LatticeModel model = Read(kGirderCell);
  MisalignmentInputs in;
  in.elementDx = 5e-5;
  in.elementOnGirder = 0.0;
  in.seed = 9;
  GenerateMisalignments(model, in);
  int off = 0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& e = model.lattice[static_cast<size_t>(j)];
    if (!e.mountable) continue;
    if (e.girder >= 0) {
      EXPECT_EQ(e.dx, 0.0) << j;
    } else {
      off += e.dx != 0.0;
    }
  }
  EXPECT_EQ(off, 1);  // the last quadrupole; every other magnet sits on one of the three girders
}

}  // namespace
}  // namespace zan
