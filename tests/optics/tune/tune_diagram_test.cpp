// The tune diagram's content: the view around the working point, the buttons, the added points
// and the chromatic curve, and its settings.
#include "optics/tune/tune_diagram.h"

#include <gtest/gtest.h>

#include "core/settings/settings_keys.h"

namespace zan {
namespace {

TEST(TuneDiagram, ViewIsCentredOnTheWorkingPointAndMovesByAThirdOfTheRange) {
  TuneDiagram d;
  d.SetWorkingPoint(10.22, 7.24);
  TuneWindow w = d.Window();
  // The default range is 0.5, so the window reaches 0.25 to each side of the working point.
  EXPECT_DOUBLE_EQ(w.xMin, 10.22 - 0.25);
  EXPECT_DOUBLE_EQ(w.yMax, 7.24 + 0.25);
  d.ShiftRight();
  d.ShiftUp();
  d.ShiftUp();
  w = d.Window();
  // One step right is 0.5 / 3, so xMin is about 10.137; the two steps up add 1/3 to the vertical
  // limits.
  EXPECT_DOUBLE_EQ(w.xMin, 10.22 + 0.5 / 3 - 0.25);
  EXPECT_DOUBLE_EQ(w.yMin, 7.24 + 1.0 / 3 - 0.25);
  d.ShiftLeft();
  d.ShiftDown();
  // Steps back cancel only up to rounding, hence the tolerance, whereas Centre below must give
  // exactly zero.
  EXPECT_NEAR(d.Shift().qx, 0.0, 1e-15);
  EXPECT_NEAR(d.Shift().qy, 0.5 / 3, 1e-15);
  d.Centre();
  EXPECT_EQ(d.Shift(), TunePoint{});
  d.ZoomIn();
  // Zooming in multiplies the range by 2/3 and zooming out by 1.5, so it goes 0.5, 0.333, 0.5,
  // 0.75.
  EXPECT_DOUBLE_EQ(d.Settings().range, 0.5 * 2 / 3);
  d.ZoomOut();
  d.ZoomOut();
  EXPECT_DOUBLE_EQ(d.Settings().range, 0.5 * 2 / 3 * 1.5 * 1.5);
}

TEST(TuneDiagram, OrderStaysBetweenOneAndTwelveAndTheLinesFollowIt) {
  TuneDiagram d;
  d.SetWorkingPoint(0.31, 0.18);
  // From the default order 3, nine steps reach 12; the other six must change nothing.
  for (int i = 0; i < 15; ++i) d.RaiseOrder();
  EXPECT_EQ(d.Settings().order, 12);
  // Lines are listed with the highest order first, so the front one shows the order in use.
  EXPECT_EQ(d.Lines().front().order, 12);
  for (int i = 0; i < 15; ++i) d.LowerOrder();
  EXPECT_EQ(d.Settings().order, 1);
  for (const ResonanceLine& r : d.Lines()) EXPECT_EQ(r.order, 1);
}

TEST(TuneDiagram, ZoomIsBounded) {
  TuneDiagram d;
  for (int i = 0; i < 100; ++i) d.ZoomOut();
  // Exact equality requires the last step to land on the limit itself, not just short of it.
  EXPECT_EQ(d.Settings().range, kMaxTuneRange);
  for (int i = 0; i < 100; ++i) d.ZoomIn();
  EXPECT_EQ(d.Settings().range, kMinTuneRange);
}

TEST(TuneDiagram, SwitchesHideSkewAndNonSystematicLines) {
  TuneDiagram d(TuneDiagramSettings{300, 0.5, 3, false, false});
  // With 12 periods, lines above second order whose integer is no multiple of 12 count as
  // non-systematic.
  d.SetPeriods(12);
  d.SetWorkingPoint(10.22, 7.24);
  int skew = 0, nonSystematic = 0;
  for (const ResonanceLine& r : d.Lines()) {
    skew += r.skew;
    nonSystematic += r.nonSystematic;
    // Lines still returns the hidden ones; only Shown applies the switches.
    EXPECT_EQ(d.Shown(r), !r.skew && !r.nonSystematic);
  }
  // Without lines of both sorts in the view, the checks in the loop would prove nothing.
  EXPECT_GT(skew, 0);
  EXPECT_GT(nonSystematic, 0);
  d.SetSkew(true);
  d.SetNonSystematic(true);
  for (const ResonanceLine& r : d.Lines()) EXPECT_TRUE(d.Shown(r));
}

TEST(TuneDiagram, WorkingPointClearsWhatWasAdded) {
  TuneDiagram d;
  d.SetWorkingPoint(1.2, 3.4);
  d.ShiftLeft();
  // The vertical tune is passed before the horizontal one, so 3.41, 1.21 is read back as the point
  // {1.21, 3.41}.
  d.AddTunePoint(true, 1.0, 0.0, 3.41, 1.21);
  d.AddScanPoint(2, 3.42, 1.22);
  d.AddScanPoint(3, 3.42, 1.22);  // no such series
  d.SetChromaticCurve(0.01, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(d.TunePoints().size(), 1u);
  EXPECT_EQ(d.TunePoints()[0].q, (TunePoint{1.21, 3.41}));
  EXPECT_EQ(d.ScanPoints(2).size(), 1u);
  // A new working point also drops the shift made by ShiftLeft, not only the points and the curve.
  d.SetWorkingPoint(1.3, 3.5);
  EXPECT_TRUE(d.TunePoints().empty());
  EXPECT_TRUE(d.ScanPoints(2).empty());
  EXPECT_FALSE(d.HasChromaticCurve());
  EXPECT_EQ(d.Shift(), TunePoint{});
}

// The parameter is the third argument divided by the second, as in -1 / 4 = -0.25, and 0 when the
// second is zero or negative.
TEST(TuneDiagram, TunePointColourParameter) {
  TuneDiagram d;
  d.AddTunePoint(false, 1.0, 1.0, 0, 0);
  d.AddTunePoint(false, 4.0, -1.0, 0, 0);
  d.AddTunePoint(false, 0.0, 1.0, 0, 0);
  d.AddTunePoint(false, -2.0, 1.0, 0, 0);
  ASSERT_EQ(d.TunePoints().size(), 4u);
  EXPECT_EQ(d.TunePoints()[0].c, 1.0);
  EXPECT_EQ(d.TunePoints()[1].c, -0.25);
  EXPECT_EQ(d.TunePoints()[2].c, 0.0);
  EXPECT_EQ(d.TunePoints()[3].c, 0.0);
}

// Q(±h) = Q0 ± c1 h + c2 h² ± c3 h³ at h = d i / 50.
TEST(TuneDiagram, ChromaticCurveIsTheCubicInTheMomentumDeviation) {
  TuneDiagram d;
  d.SetWorkingPoint(10.2, 7.3);
  // After the range 0.03 come pairs of horizontal and vertical coefficients, from first to third
  // order.
  d.SetChromaticCurve(0.03, 2.0, -1.5, 30.0, 20.0, -400.0, 100.0);
  ASSERT_TRUE(d.HasChromaticCurve());
  ASSERT_EQ(d.CurvePlus().size(), 50u);
  ASSERT_EQ(d.CurveMinus().size(), 50u);
  for (int i : {1, 17, 50}) {
    const double h = 0.03 * i / 50;
    // Index 0 holds step 1, as the working point itself is not stored. At step 50, h = 0.03 and qx
    // is 10.2 + 0.06 + 0.027 - 0.0108 = 10.2762 on the plus side.
    const TunePoint p = d.CurvePlus()[static_cast<size_t>(i - 1)];
    const TunePoint m = d.CurveMinus()[static_cast<size_t>(i - 1)];
    EXPECT_NEAR(p.qx, 10.2 + 2.0 * h + 30.0 * h * h - 400.0 * h * h * h, 1e-14);
    EXPECT_NEAR(p.qy, 7.3 - 1.5 * h + 20.0 * h * h + 100.0 * h * h * h, 1e-14);
    EXPECT_NEAR(m.qx, 10.2 - 2.0 * h + 30.0 * h * h + 400.0 * h * h * h, 1e-14);
    EXPECT_NEAR(m.qy, 7.3 + 1.5 * h + 20.0 * h * h - 100.0 * h * h * h, 1e-14);
  }
}

TEST(TuneDiagramSettings, DefaultsRoundTripAndOutOfRangeValues) {
  SettingsStore store;
  RegisterAllSettings(store);
  // Nothing has been written yet, so this read gives the defaults.
  TuneDiagramSettings s = ReadTuneDiagramSettings(store);
  EXPECT_EQ(s.size, 300);
  EXPECT_EQ(s.range, 0.5);
  EXPECT_EQ(s.order, 3);
  EXPECT_FALSE(s.skew);
  EXPECT_FALSE(s.nonSystematic);
  WriteTuneDiagramSettings(TuneDiagramSettings{420, 0.2, 7, true, true}, store);
  EXPECT_EQ(store.GetSetting("tdiag/skew"), 1.0);
  s = ReadTuneDiagramSettings(store);
  EXPECT_EQ(s.size, 420);
  EXPECT_EQ(s.range, 0.2);
  EXPECT_EQ(s.order, 7);
  EXPECT_TRUE(s.skew && s.nonSystematic);
  // Order and range are pulled to their nearest limit, but the oversized size falls back to the
  // default 300, not to the 420 written before.
  store.SetSetting("tdiag/order", 40);
  store.SetSetting("tdiag/qrang", -3);
  store.SetSetting("tdiag/size", 1e12);
  s = ReadTuneDiagramSettings(store);
  EXPECT_EQ(s.order, 12);
  EXPECT_EQ(s.range, kMinTuneRange);
  EXPECT_EQ(s.size, 300);
}

}  // namespace
}  // namespace zan
