// What the momentum plot shows, on a hand-made scan: the vertical range over the valid points
// (with targets in absolute mode), the stored range per mode, difference mode and its fit, and
// the analytic tune curves against their closed form.
#include <gtest/gtest.h>

#include "optics/momentum/momentum_plot_data.h"
#include "optics/momentum/momentum_text.h"

namespace zan {
namespace {

// QX = 10 + 0.05 dp + 0.01 dp^2 at dp = -2, -1, 0, 1, 2 %; the point at +2 % invalid (its
// value 99 must show nowhere). QY = 3 - 0.1 dp.
MomentumScan FivePoints() {
  MomentumScan scan;
  scan.options.rangePercent = 2.0;
  scan.dppPercent = {-2.0, -1.0, 0.0, 1.0, 2.0};
  scan.valid = {1, 1, 1, 1, 0};
  scan.values.assign(5, MomentumValues{});
  for (size_t i = 0; i < 5; ++i) {
    const double d = scan.dppPercent[i];
    scan.values[i][kMomQx] = 10.0 + 0.05 * d + 0.01 * d * d;
    scan.values[i][kMomQy] = 3.0 - 0.1 * d;
  }
  scan.values[4][kMomQx] = 99.0;
  scan.values[4][kMomQy] = 99.0;
  return scan;
}

TEST(MomentumPlotData, RangeCoversBothQuantitiesOfTheValidPoints) {
  const MomentumScan scan = FivePoints();
  MomentumStoredRanges ranges{};
  const MomentumPlotContent c = MomentumPlotData(scan, MomentumTargets{}, {1, 2, false, false}, ranges);
  EXPECT_EQ(c.pos, kMomQx);
  EXPECT_EQ(c.sec, kMomQy);
  EXPECT_DOUBLE_EQ(c.ymin, 2.9);   // QY at +1 %
  EXPECT_DOUBLE_EQ(c.ymax, 10.06);  // QX at +1 %
  EXPECT_EQ(ranges[1][0], c.ymin);
  EXPECT_EQ(ranges[1][1], c.ymax);
  // The fit of the valid points recovers the polynomial.
  ASSERT_EQ(c.posFit.size(), 3u);
  EXPECT_NEAR(c.posFit[0], 10.0, 1e-12);
  EXPECT_NEAR(c.posFit[1], 0.05, 1e-12);
  EXPECT_NEAR(c.posFit[2], 0.01, 1e-12);
  EXPECT_NEAR(c.secFit[1], -0.1, 1e-12);
}

TEST(MomentumPlotData, StoredRangeIsUsedOnlyWhenRequestedAndNotDegenerate) {
  const MomentumScan scan = FivePoints();
  MomentumStoredRanges ranges{};
  ranges[2] = {5.0, 20.0};
  EXPECT_EQ(MomentumPlotData(scan, MomentumTargets{}, {2, 2, false, true}, ranges).ymin, 5.0);
  EXPECT_EQ(ranges[2][1], 20.0);
  // Without the request the range is found again and stored.
  EXPECT_DOUBLE_EQ(MomentumPlotData(scan, MomentumTargets{}, {2, 2, false, false}, ranges).ymin, 9.94);
  EXPECT_DOUBLE_EQ(ranges[2][0], 9.94);
  EXPECT_DOUBLE_EQ(ranges[2][1], 10.06);
  // A degenerate stored range is not used.
  ranges[3] = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(MomentumPlotData(scan, MomentumTargets{}, {3, 2, false, true}, ranges).ymin, 2.9);
}

TEST(MomentumPlotData, TargetsWidenTheAbsoluteRangeAndAreSubtractedInDifferenceMode) {
  const MomentumScan scan = FivePoints();
  MomentumTargets t;
  CheckQuantity(t, kMomQx, true);
  t.coefficients[kMomQx] = {10.0, 0.5};  // 10 + 0.5 dp: 9 at -2 %, 11 at +2 %
  MomentumStoredRanges ranges{};
  const MomentumPlotContent absolute = MomentumPlotData(scan, t, {2, 1, false, false}, ranges);
  EXPECT_TRUE(absolute.targeted);
  EXPECT_DOUBLE_EQ(absolute.ymin, 9.0);
  EXPECT_DOUBLE_EQ(absolute.ymax, 10.5);  // the target at +1 %; +2 % is invalid
  // Difference: value - target = -0.45 dp + 0.01 dp^2 over the valid points.
  const MomentumPlotContent diff = MomentumPlotData(scan, t, {2, 2, true, false}, ranges);
  EXPECT_DOUBLE_EQ(diff.reference[0], 9.0);
  // Differences of numbers near 10: a few units of their last place.
  EXPECT_NEAR(diff.ymin, -0.44, 1e-14);
  EXPECT_NEAR(diff.ymax, 0.94, 1e-14);
  EXPECT_NEAR(diff.posFit[0], 0.0, 1e-12);
  EXPECT_NEAR(diff.posFit[1], -0.45, 1e-12);
  EXPECT_NEAR(diff.posFit[2], 0.01, 1e-12);
  // The fit table shows the same fit.
  const auto table = MomentumFitTable(scan, t, 2, 2, MomentumTableUnits::kLikePlot, diff.reference);
  EXPECT_EQ(table[2][1], "-4.500E-01");
}

TEST(MomentumPlotData, NoValidPointGivesAUsableRange) {
  MomentumScan scan = FivePoints();
  scan.valid.assign(5, 0);
  MomentumStoredRanges ranges{};
  const MomentumPlotContent c = MomentumPlotData(scan, MomentumTargets{}, {2, 2, false, false}, ranges);
  EXPECT_LT(c.ymin, c.ymax);
  EXPECT_TRUE(c.posFit.empty());
}

TEST(MomentumPlotData, AnalyticTuneCurvesAreTheCubicInDpOverP) {
  MomentumReference r;
  r.periodic = true;
  r.qx0 = 20.2;
  r.qy0 = 7.3;
  MomentumChromaticities xi;
  xi.available = true;
  xi.x = {2.0, 30.0, -400.0};
  xi.y = {-1.0, 10.0, 500.0};
  const MomentumTuneCurves curves = AnalyticTuneCurves(r, xi, 3.0);
  const std::vector<double> x = MomentumAbscissae(3.0);
  ASSERT_EQ(x.size(), 201u);
  EXPECT_EQ(x.front(), -3.0);
  EXPECT_EQ(x[100], 0.0);
  EXPECT_EQ(x.back(), 3.0);
  ASSERT_EQ(curves.qx.size(), 201u);
  for (const size_t i : {size_t{0}, size_t{37}, size_t{100}, size_t{200}}) {
    const double d = x[i] / 100.0;
    EXPECT_NEAR(curves.qx[i], 20.2 + 2.0 * d + 30.0 * d * d - 400.0 * d * d * d, 1e-14) << i;
    EXPECT_NEAR(curves.qy[i], 7.3 - 1.0 * d + 10.0 * d * d + 500.0 * d * d * d, 1e-14) << i;
  }
  // Nothing without chromaticities or without a periodic solution.
  xi.available = false;
  EXPECT_TRUE(AnalyticTuneCurves(r, xi, 3.0).Empty());
  xi.available = true;
  r.periodic = false;
  EXPECT_TRUE(AnalyticTuneCurves(r, xi, 3.0).Empty());
}

}  // namespace
}  // namespace zan
