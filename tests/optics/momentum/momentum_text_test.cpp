// The text file of the momentum scan on a hand-made scan: layout, blanks for invalid points,
// fit table in both units, file name.
#include <gtest/gtest.h>

#include "optics/momentum/momentum_text.h"

namespace zan {
namespace {

MomentumScan ThreePoints() {
  MomentumScan scan;
  scan.dppPercent = {-1.0, 0.0, 1.0};
  scan.valid = {1, 1, 0};
  scan.values.assign(3, MomentumValues{});
  scan.values[0][kMomQx] = 4.25;   // QX = 4.3 + 0.05 dp[%]
  scan.values[1][kMomQx] = 4.3;
  scan.values[0][kMomQy] = 1.5;
  scan.values[1][kMomQy] = 1.5;
  scan.values[0][kMomX] = 2.5;     // mm: X = 2.5 - 2.5 dp[%]
  return scan;
}

TEST(MomentumText, QxModeWithTargetColumn) {
  MomentumTargets t;
  CheckQuantity(t, kMomQx, true);
  t.coefficients[kMomQx] = {4.3, 0.02};
  const std::string text = MomentumText(ThreePoints(), t, 2, 1, MomentumTableUnits::kLikePlot);
  EXPECT_EQ(text,
            "#  dp [%] QX \n"
            "-1.000 4.2500\n"
            "0.000 4.3000\n"
            "1.000         \n"
            "# -----------------------------------------------------\n"
            "# Fit coefficients in units  like plot [%,mm,..]\n"
            "#  QX Target\n"
            "A0 4.300E+00 4.300E+00\n"
            "A1 5.000E-02 2.000E-02\n"
            "# -----------------------------------------------------\n");
}

TEST(MomentumText, TwoQuantitiesAndSiUnits) {
  const MomentumTargets t;
  const auto table = MomentumFitTable(ThreePoints(), t, 1, 1, MomentumTableUnits::kSi);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"", "QX", "QY"}));
  // SI: coefficient k times 100^k / factor; the tune slope per unit dp/p is 5.
  EXPECT_EQ(table[1], (std::vector<std::string>{"A0", "4.300E+00", "1.500E+00"}));
  EXPECT_EQ(table[2][1], "5.000E+00");
  // X in mm per % -> m per unit dp/p: -2.5 * 100 / 1000.
  const auto x = MomentumFitTable(ThreePoints(), t, 12, 1, MomentumTableUnits::kSi);
  EXPECT_EQ(x[2][1], "-2.500E-01");
  EXPECT_EQ(x[0].size(), 2u);
}

// A target typed into the table goes back to display units with dp/p in %: the inverse of the
// table's 100^k / factor in S.I. units, unchanged like plot.
TEST(MomentumText, TargetCellsInSiUnitsAreConvertedBack) {
  EXPECT_EQ(TargetFromTableCell(2.5, kMomQx, 1, MomentumTableUnits::kLikePlot), 2.5);
  EXPECT_DOUBLE_EQ(TargetFromTableCell(5.0, kMomQx, 1, MomentumTableUnits::kSi), 0.05);
  EXPECT_DOUBLE_EQ(TargetFromTableCell(-0.25, kMomX, 1, MomentumTableUnits::kSi), -2.5);
  EXPECT_DOUBLE_EQ(TargetFromTableCell(3e4, kMomDpath, 2, MomentumTableUnits::kSi), 3000.0);
  EXPECT_DOUBLE_EQ(TargetFromTableCell(7.0, kMomQy, 0, MomentumTableUnits::kSi), 7.0);
}

TEST(MomentumText, FileNameFromTheLatticeNameUpToItsFirstDot) {
  EXPECT_EQ(MomentumFileName("/w", "/a/b/ring.v2.zan", 7, ".txt"), std::filesystem::path("/w/ring_momentum_7.txt"));
}

}  // namespace
}  // namespace zan
