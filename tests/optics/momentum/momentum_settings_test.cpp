// The off-momentum window's settings: stored values brought into range, and the stored target
// polynomials of QX, QY and Dpath (and no others).
#include <gtest/gtest.h>

#include "core/settings/settings_keys.h"
#include "optics/momentum/momentum_settings.h"

namespace zan {
namespace {

// One row holds the raw stored numbers and the settings they must turn into. The inputs are
// doubles even for whole-number settings, so a row can store 1e9 steps or a units value of 2.
struct StoredCase {
  const char* name;
  double range, steps, order, mode, units, left, wid, hei;
  MomentumWindowSettings want;
};

MomentumWindowSettings Want(double range, int steps, int order, int mode, MomentumTableUnits units, int left,
                            int width, int height) {
  MomentumWindowSettings s;
  s.rangePercent = range;
  s.steps = steps;
  s.order = order;
  s.mode = mode;
  s.units = units;
  s.left = left;
  s.width = width;
  s.height = height;
  return s;
}

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, AreBroughtIntoRange) {
  const StoredCase& c = GetParam();
  SettingsStore store;
  RegisterAllSettings(store);
  store.SetSetting("tshift/range", c.range);
  store.SetSetting("tshift/steps", c.steps);
  store.SetSetting("tshift/nford", c.order);
  store.SetSetting("tshift/pmode", c.mode);
  store.SetSetting("tshift/tmode", c.units);
  store.SetSetting("tshift/lef", c.left);
  store.SetSetting("tshift/wid", c.wid);
  store.SetSetting("tshift/hei", c.hei);
  // The last two arguments bound the window size: a width of 2000 exceeds 1920 and a height of
  // 1100 exceeds 1080, and both are then replaced by 400 and 550, not cut to the limit.
  const MomentumWindowSettings s = ReadMomentumSettings(store, 1920, 1080);
  EXPECT_EQ(s.rangePercent, c.want.rangePercent);
  EXPECT_EQ(s.steps, c.want.steps);
  EXPECT_EQ(s.order, c.want.order);
  EXPECT_EQ(s.mode, c.want.mode);
  EXPECT_EQ(s.units, c.want.units);
  EXPECT_EQ(s.left, c.want.left);
  EXPECT_EQ(s.width, c.want.width);
  EXPECT_EQ(s.height, c.want.height);
}

// Out-of-range values are repaired in two ways. Order and steps are clamped to the nearest limit:
// order 15 becomes 12, steps -5 become 0. The others fall back to a fixed value: range -1 or 101
// gives 3, mode 20 gives 0, left -3 gives 50. A left of 0 is kept, while a width or height of 0 is
// replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSettings,
    ::testing::Values(
        StoredCase{"InRange", 1.5, 20, 4, 19, 1, 10, 800, 600,
                   Want(1.5, 20, 4, 19, MomentumTableUnits::kSi, 10, 800, 600)},
        StoredCase{"OrderAbove12ModeAndUnitsOutside", 2, 50, 15, 20, 2, 0, 500, 500,
                   Want(2, 50, 12, 0, MomentumTableUnits::kLikePlot, 0, 500, 500)},
        StoredCase{"NegativeValues", -1, -5, -1, -1, -1, -3, -400, -1,
                   Want(3, 0, 0, 0, MomentumTableUnits::kLikePlot, 50, 400, 550)},
        StoredCase{"LargerThanTheScreen", 101, 1e9, 2, 0, 0, 5, 2000, 1100,
                   Want(3, kMaxMomentumSteps, 2, 0, MomentumTableUnits::kLikePlot, 5, 400, 550)},
        StoredCase{"NeverStoredSize", 3, 50, 2, 0, 0, 0, 0, 0,
                   Want(3, 50, 2, 0, MomentumTableUnits::kLikePlot, 0, 400, 550)}),
    [](const auto& info) { return std::string(info.param.name); });

// The values lie inside the accepted ranges, so reading must return them unchanged, and a field
// missed by either function shows up as a difference.
TEST(MomentumSettings, WrittenSettingsAreReadBack) {
  SettingsStore store;
  RegisterAllSettings(store);
  const MomentumWindowSettings s = Want(0.75, 12, 5, 14, MomentumTableUnits::kSi, 30, 900, 700);
  WriteMomentumSettings(s, store);
  const MomentumWindowSettings r = ReadMomentumSettings(store, 1920, 1080);
  EXPECT_EQ(r.rangePercent, 0.75);
  EXPECT_EQ(r.steps, 12);
  EXPECT_EQ(r.order, 5);
  EXPECT_EQ(r.mode, 14);
  EXPECT_EQ(r.units, MomentumTableUnits::kSi);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.width, 900);
  EXPECT_EQ(r.height, 700);
}

TEST(MomentumSettings, TargetsOfTheTunesAndThePathLengthAreStored) {
  SettingsStore store;
  RegisterAllSettings(store);
  MomentumTargets t;
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    // Gives each coefficient its own value, so a mixed-up quantity or order is noticed: q = 1, k =
    // 12 gives 112.5, expected under "tmom/qy12". The halves are exact in binary, which allows
    // EXPECT_EQ.
    for (int k = 0; k < kMomentumTargetCoefficients; ++k) t.coefficients[q][k] = 100.0 * q + k + 0.5;
  }
  WriteStoredTargets(t, store);
  EXPECT_EQ(store.GetSetting("tmom/qx1"), 1.5);
  EXPECT_EQ(store.GetSetting("tmom/qy12"), 112.5);
  EXPECT_EQ(store.GetSetting("tmom/dpath3"), 1403.5);
  // A fresh object, so quantities without stored targets must still show their initial 0.
  MomentumTargets r;
  ReadStoredTargets(r, store);
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    const bool stored = q == kMomQx || q == kMomQy || q == kMomDpath;
    EXPECT_EQ(HasStoredTargets(q), stored) << q;
    EXPECT_EQ(r.coefficients[q][0], 0.0) << "A0 comes from the scan";
    for (int k = 1; k < kMomentumTargetCoefficients; ++k) {
      EXPECT_EQ(r.coefficients[q][k], stored ? t.coefficients[q][k] : 0.0) << q << " " << k;
    }
  }
}

}  // namespace
}  // namespace zan
