// Targets and penalties of the momentum scan, and the family optimisation that reaches a target
// chromaticity on hmba and stops on request.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/model/element_kinds.h"
#include "optics/momentum/momentum_families.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
const fs::path kShared = ZAN_SHARED_DIR;

TEST(MomentumTargets, SetInsertsAtTheTopAndDropsTheLastRow) {
  MomentumTargets t;
  for (int q = 0; q < 5; ++q) EXPECT_EQ(CheckQuantity(t, q, true), -1);
  EXPECT_EQ(t.rows, (std::array<int, 5>{4, 3, 2, 1, 0}));
  EXPECT_EQ(CheckQuantity(t, 7, true), 0);
  EXPECT_EQ(t.rows, (std::array<int, 5>{7, 4, 3, 2, 1}));
  CheckQuantity(t, 3, false);
  EXPECT_EQ(t.rows, (std::array<int, 5>{7, 4, 2, 1, -1}));
  EXPECT_TRUE(t.InSet(2));
  EXPECT_FALSE(t.InSet(3));
}

// Penalty of a hand-made scan: targets by Horner, weights, and the share of valid points.
TEST(MomentumTargets, PenaltyOfAKnownScan) {
  MomentumScan scan;
  scan.dppPercent = {-1.0, 0.0, 1.0, 2.0};
  scan.valid = {1, 1, 0, 1};
  scan.values.assign(4, MomentumValues{});
  scan.values[0][kMomQx] = 1.0;
  scan.values[1][kMomQx] = 2.0;
  scan.values[3][kMomQx] = 0.0;
  MomentumTargets t;
  CheckQuantity(t, kMomQx, true);
  t.weight[kMomQx] = 2.0;
  t.coefficients[kMomQx] = {2.0, 0.5, 0.25};  // 2 + 0.5 d + 0.25 d^2
  const std::vector<double> target = TargetValues(t, scan, kMomQx, 2);
  EXPECT_DOUBLE_EQ(target[0], 1.75);
  EXPECT_DOUBLE_EQ(target[3], 4.0);
  ComputePenalties(t, scan, 2);
  // (0.75^2 + 0 + 4^2) * 2 / (3/4)
  EXPECT_DOUBLE_EQ(t.penalty[kMomQx], (0.5625 + 16.0) * 2.0 / 0.75);
  EXPECT_DOUBLE_EQ(t.total, t.penalty[kMomQx]);
  ComputePenalties(t, scan, 0);  // only A0
  EXPECT_DOUBLE_EQ(t.total, (1.0 + 0.0 + 4.0) * 2.0 / 0.75);
}

class MomentumFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lattice = kShared / "lattices" / "hmba.zan";
    if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << kShared;
    CollectingLogSink sink;
    log_.SetSink(&sink);
    ASSERT_TRUE(ReadLatticeFile(lattice, model_, log_) && ExpandLattice(model_, log_));
    log_.SetSink(nullptr);
    options_.rangePercent = 0.5;
    options_.steps = 4;
    scan_ = RunMomentumScan(model_, options_);
    knobs_ = MomentumKnobs(model_, log_);
    // One focusing and one defocusing sextupole family.
    bool f = false, d = false;
    for (MomentumKnob& k : knobs_) {
      if (model_.latticeElements[static_cast<size_t>(k.element)].kind != kSextupole) continue;
      if (k.base > 0 && !f) k.included = f = true;
      if (k.base < 0 && !d) k.included = d = true;
    }
    ASSERT_TRUE(f && d);
    // Targets: the tunes at dp/p = 0 with a linear chromaticity of 1 (0.01 per % of dp/p).
    SetTargetOrigins(targets_, scan_);
    CheckQuantity(targets_, kMomQx, true);
    CheckQuantity(targets_, kMomQy, true);
    targets_.coefficients[kMomQx][1] = 0.01;
    targets_.coefficients[kMomQy][1] = 0.01;
  }
  MessageLog log_;
  LatticeModel model_;
  MomentumScanOptions options_;
  MomentumScan scan_;
  std::vector<MomentumKnob> knobs_;
  MomentumTargets targets_;
};

TEST_F(MomentumFamilies, TwoFamiliesReachALinearChromaticityOfOne) {
  ComputePenalties(targets_, scan_, 1);
  const double start = targets_.total;
  PowellControl control;
  const PowellSummary s = OptimizeFamilies(model_, scan_, targets_, 1, knobs_, control, log_);
  EXPECT_EQ(s.end, PowellEnd::kConverged);
  // The penalty is least at the straight line of slope 1 through the on-momentum tune; the
  // least-squares line through the scan has that slope up to Powell's tolerance.
  for (const int q : {kMomQx, kMomQy}) {
    const std::vector<double> fit = FitToSi(FitMomentumQuantity(scan_, q, 1), q);
    EXPECT_NEAR(fit[1], 1.0, 0.02) << kMomentumQuantities[q].name;
  }
  // What remains is the curvature (second-order chromaticity), which two families leave.
  EXPECT_LT(targets_.total, 0.05 * start);
  // The knobs moved the elements' strengths.
  for (const MomentumKnob& k : knobs_) {
    if (!k.included) continue;
    EXPECT_NE(k.factor, 1.0);
    EXPECT_DOUBLE_EQ(GetKnobValue(model_, k.element, 0, log_), k.base * k.factor);
  }
}

TEST_F(MomentumFamilies, StopRequestEndsWithinOneEvaluation) {
  PowellControl control;
  int scans = 0;
  const auto onEvaluation = [&](double, bool) {
    if (++scans == 3) control.aborted = true;
  };
  const PowellSummary s = OptimizeFamilies(model_, scan_, targets_, 1, knobs_, control, log_, onEvaluation);
  EXPECT_EQ(s.end, PowellEnd::kAborted);
  EXPECT_EQ(scans, 3);
}

TEST_F(MomentumFamilies, NoIncludedKnobReturnsAtOnce) {
  for (MomentumKnob& k : knobs_) k.included = false;
  PowellControl control;
  int scans = 0;
  const PowellSummary s = OptimizeFamilies(model_, scan_, targets_, 1, knobs_, control, log_,
                                           [&](double, bool) { ++scans; });
  EXPECT_EQ(s.evaluations, 0);
  EXPECT_EQ(scans, 0);
}

TEST_F(MomentumFamilies, KnobsAreTheNonZeroSextupolesAndMultipoles) {
  ASSERT_FALSE(knobs_.empty());
  for (const MomentumKnob& k : knobs_) {
    const Element& e = model_.latticeElements[static_cast<size_t>(k.element)];
    EXPECT_TRUE(e.kind == kSextupole || e.kind == kMultipole) << k.name;
    EXPECT_GT(std::abs(k.base), 1e-8) << k.name;
    EXPECT_EQ(e.name, k.name);
  }
}

}  // namespace
}  // namespace zan
