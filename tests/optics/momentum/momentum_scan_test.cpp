// The momentum scan against the off-momentum ring tunes and chromaticities of another code
// (../shared/reference/NAME_nonlinear.json), and its own invariants: point layout, centre
// values, thread independence, the stop flag.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "optics/momentum/momentum_scan.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::kShared;
using test::ReadText;

class MomentumReferenceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const fs::path lattice = kShared / "lattices" / (GetParam() + ".zan");
    const fs::path json = kShared / "reference" / (GetParam() + "_nonlinear.json");
    if (!fs::exists(lattice) || !fs::exists(json)) {
      GTEST_SKIP() << "shared nonlinear reference data not found under " << kShared;
    }
    ref_ = ReadText(json);
    ASSERT_TRUE(test::ReadAndExpand(lattice, model_));
  }
  // dp/p = +-1 % in 21 points: the reference's momenta 0, +-0.1, +-0.5, +-1 % are among them.
  MomentumScan Scan(bool sextupoles) {
    MomentumScanOptions o;
    o.rangePercent = 1.0;
    o.steps = 20;
    o.nonlinearKicks = sextupoles;
    return RunMomentumScan(model_, o);
  }
  std::string ref_;
  LatticeModel model_;
};

TEST_P(MomentumReferenceTest, RingTunesAtTheReferenceMomenta) {
  for (const bool sextupoles : {true, false}) {
    const MomentumScan scan = Scan(sextupoles);
    ASSERT_TRUE(scan.reference.periodic);
    const std::string set = sextupoles ? "with_sextupoles" : "sextupoles_off";
    const std::vector<double> dpp = test::JsonNumbersAt(ref_, {"offmomentum_tunes", "dpp"});
    const double near = test::JsonNumber(ref_, "offmomentum_tunes_abs_within_0.1pct");
    const double far = test::JsonNumber(ref_, "offmomentum_tunes_abs_within_1pct");
    int compared = 0;
    for (const auto& [plane, q] : {std::pair{"Qx", kMomQx}, std::pair{"Qy", kMomQy}}) {
      const std::vector<double> want = test::JsonNumbersAt(ref_, {"offmomentum_tunes", set, plane});
      ASSERT_EQ(want.size(), dpp.size());
      for (size_t r = 0; r < dpp.size(); ++r) {
        if (std::isnan(want[r]) || std::abs(dpp[r]) > 0.0100001) continue;
        const size_t i = static_cast<size_t>(std::lround(dpp[r] * 1000.0)) + 10;
        ASSERT_NEAR(scan.dppPercent[i], 100.0 * dpp[r], 1e-12);
        ASSERT_TRUE(scan.valid[i]) << set << " dp/p " << dpp[r];
        const double tol = std::abs(dpp[r]) <= 0.001 + 1e-12 ? near : far;
        EXPECT_NEAR(scan.values[i][q], want[r], tol) << set << " " << plane << " dp/p " << dpp[r];
        ++compared;
      }
    }
    EXPECT_GE(compared, 10) << set;
  }
}

// The linear term of a cubic fit over +-1 % against the analytic linear chromaticity (hmba) and
// against the reference's own cubic fit over +-1 % (17 points). On dba a large quartic term
// moves even the reference's cubic fit 0.03 away from the analytic value, so there the
// comparison is fit with fit; the points differ (21 here), which costs ~5e-3.
TEST_P(MomentumReferenceTest, CubicFitGivesTheLinearChromaticity) {
  const MomentumScan scan = Scan(true);
  const std::vector<double> lin =
      test::JsonNumbersAt(ref_, {"analytic_linear_chromaticity", "with_sextupoles"});
  for (const auto& [q, plane] : {std::pair{kMomQx, "x"}, std::pair{kMomQy, "y"}}) {
    const std::vector<double> fit = FitToSi(FitMomentumQuantity(scan, q, 3), q);
    const std::vector<double> lsq = test::JsonNumbersAt(ref_, {"degree3_pm1pct", plane});
    ASSERT_EQ(fit.size(), 4u);
    ASSERT_EQ(lsq.size(), 4u);
    EXPECT_NEAR(fit[1], lsq[1], 1e-2) << plane;
    EXPECT_NEAR(fit[0], lsq[0], 1e-4) << plane;
    if (GetParam() == "hmba") {
      EXPECT_NEAR(fit[1], lin[static_cast<size_t>(q)], 1e-2) << plane;
    }
  }
}

// The quadratic term of the cubic fit against the reference's Taylor coefficient, within the
// reference's relative tolerance, on hmba, where the fit's quartic bias is ~1 %. On dba the
// reference's own +-1 % fits differ from its Taylor value by 7 % (a large quartic term), so a
// fit over that range cannot meet 2 % there.
TEST_P(MomentumReferenceTest, QuadraticChromaticity) {
  if (GetParam() != "hmba") GTEST_SKIP() << "quadratic term compared on hmba only";
  const MomentumScan scan = Scan(true);
  const double rel = test::JsonNumber(ref_, "quadratic_chromaticity_rel");
  const std::vector<double> tx = test::JsonNumbersAt(ref_, {"taylor_at_0", "with_sextupoles", "x"});
  const std::vector<double> ty = test::JsonNumbersAt(ref_, {"taylor_at_0", "with_sextupoles", "y"});
  const double fx = FitToSi(FitMomentumQuantity(scan, kMomQx, 3), kMomQx)[2];
  const double fy = FitToSi(FitMomentumQuantity(scan, kMomQy, 3), kMomQy)[2];
  EXPECT_NEAR(fx, tx[1], rel * std::abs(tx[1]));
  EXPECT_NEAR(fy, ty[1], rel * std::abs(ty[1]));
}

INSTANTIATE_TEST_SUITE_P(Rings, MomentumReferenceTest, ::testing::Values("hmba", "dba"));

class MomentumScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lattice = kShared / "lattices" / "dba.zan";
    if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << kShared;
    ASSERT_TRUE(test::ReadAndExpand(lattice, model_));
  }
  LatticeModel model_;
};

TEST_F(MomentumScanTest, PointCountIsOddAndSymmetric) {
  const std::pair<int, int> cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {50, 51}, {51, 51}};
  for (const auto& [steps, points] : cases) EXPECT_EQ(MomentumPointCount(steps), points) << steps;
  MomentumScanOptions o;
  o.steps = 1;
  o.rangePercent = 2.0;
  const MomentumScan scan = RunMomentumScan(model_, o);
  ASSERT_EQ(scan.dppPercent.size(), 3u);
  EXPECT_DOUBLE_EQ(scan.dppPercent[0], -2.0);
  EXPECT_EQ(scan.dppPercent[1], 0.0);
  EXPECT_DOUBLE_EQ(scan.dppPercent[2], 2.0);
}

TEST_F(MomentumScanTest, CentreHasNoTuneShiftAndTheStartValues) {
  MomentumScanOptions o;
  o.steps = 10;
  const LatticeModel before = model_;
  const MomentumScan scan = RunMomentumScan(model_, o);
  const MomentumValues& c = scan.values[5];
  ASSERT_TRUE(scan.valid[5]);
  EXPECT_EQ(c[kMomDQx], 0.0);
  EXPECT_EQ(c[kMomDQy], 0.0);
  // A periodic solution ends where it starts; the on-momentum orbit of a ring without errors is 0.
  EXPECT_NEAR(c[kMomBetaX], scan.reference.beta0, 1e-9 * scan.reference.beta0);
  EXPECT_NEAR(c[kMomAlphaX], scan.reference.alpha0, 1e-9);
  EXPECT_NEAR(c[kMomX], 0.0, 1e-9);
  EXPECT_NEAR(c[kMomAmpX], 0.0, 1e-9);
  EXPECT_NEAR(c[kMomDpath], 0.0, 1e-9);
  // The model is left at dp/p = 0.
  EXPECT_EQ(model_.glob.initialOptics.dpp, 0.0);
}

TEST_F(MomentumScanTest, ThreadCountDoesNotChangeTheResults) {
  MomentumScanOptions o;
  o.steps = 30;
  o.threads = 1;
  LatticeModel m1 = model_;
  const MomentumScan one = RunMomentumScan(m1, o);
  o.threads = 2;
  LatticeModel m2 = model_;
  const MomentumScan two = RunMomentumScan(m2, o);
  ASSERT_EQ(one.values.size(), two.values.size());
  for (size_t i = 0; i < one.values.size(); ++i) {
    EXPECT_EQ(one.valid[i], two.valid[i]) << i;
    for (size_t q = 0; q < one.values[i].size(); ++q) {
      EXPECT_EQ(one.values[i][q], two.values[i][q]) << i << " " << q;
    }
  }
}

// At +3 % dba has no closed orbit (the reference finds none either): that point fails and are kept invalid,
// while the rest of the scan goes on.
TEST_F(MomentumScanTest, FailedPointsAreInvalidAndNotFitted) {
  MomentumScanOptions o;
  o.rangePercent = 3.0;
  o.steps = 12;
  const MomentumScan scan = RunMomentumScan(model_, o);
  EXPECT_FALSE(scan.valid.back());
  EXPECT_EQ(scan.values.back()[kMomQx], 0.0);
  for (size_t i = 0; i + 1 < scan.valid.size(); ++i) EXPECT_TRUE(scan.valid[i]) << i;
  const std::vector<double> fit = FitMomentumQuantity(scan, kMomQx, 2);
  ASSERT_EQ(fit.size(), 3u);
  EXPECT_TRUE(std::isfinite(fit[0]) && std::isfinite(fit[1]) && std::isfinite(fit[2]));
}

TEST_F(MomentumScanTest, SetStopFlagLeavesEveryPointInvalid) {
  std::atomic<bool> stop{true};
  MomentumScanOptions o;
  const MomentumScan scan = RunMomentumScan(model_, o, &stop);
  EXPECT_TRUE(scan.stopped);
  for (const char v : scan.valid) EXPECT_FALSE(v);
  EXPECT_TRUE(FitMomentumQuantity(scan, kMomQx, 2).empty());
}

// A fit needs order + 1 valid points: with three of five points valid a parabola goes through
// them, a cubic is not fitted (no coefficients of 1e19 from an underdetermined system) and the
// reason is given; an order above the points of the scan is refused beforehand.
TEST(MomentumFit, NeedsOrderPlusOneValidPoints) {
  MomentumScan scan;
  scan.dppPercent = {-2.0, -1.0, 0.0, 1.0, 2.0};
  scan.valid = {1, 0, 1, 0, 1};
  scan.values.resize(5);
  for (size_t i = 0; i < 5; ++i) scan.values[i][kMomQx] = 1.0 + 0.5 * scan.dppPercent[i] * scan.dppPercent[i];
  EXPECT_EQ(ValidMomentumPoints(scan), 3);
  EXPECT_EQ(MomentumFitProblem(scan, 2), "");
  const std::vector<double> parabola = FitMomentumQuantity(scan, kMomQx, 2);
  ASSERT_EQ(parabola.size(), 3u);
  EXPECT_NEAR(parabola[2], 0.5, 1e-12);
  EXPECT_TRUE(FitMomentumQuantity(scan, kMomQx, 3).empty());
  EXPECT_EQ(MomentumFitProblem(scan, 3), "a fit of order 3 needs at least 4 points with a solution; 3 of the 5 points have one");
  EXPECT_EQ(MomentumFitOrderProblem(4, 5), "");
  EXPECT_EQ(MomentumFitOrderProblem(12, 5), "a fit of order 12 needs at least 13 points; the scan has 5 (order at most 4)");
}

}  // namespace
}  // namespace zan
