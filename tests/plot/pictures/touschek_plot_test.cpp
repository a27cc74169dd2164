// The Touschek figure: the labels of the scaled curves, the zoom window, and the colours each
// view draws with on a recording canvas.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "plot/base/recording_canvas.h"
#include "plot/pictures/touschek_plot.h"
#include "tests/tracking/tracking_lattices.h"

namespace zan {
namespace {

TEST(TouschekPlot, LabelsOfTheScaledCurves) {
  EXPECT_EQ(BetaLabel(10.0), "Beta x/y, 10.D [m]");
  EXPECT_EQ(BetaLabel(1.0), "Beta x/y, D [m]");
  EXPECT_EQ(BetaLabel(0.01), "Beta x/y, D/100 [m]");
  EXPECT_EQ(EnvelopeLabel(100.0), "SigmaX, 100.sigmaY [micron]");
  EXPECT_EQ(EnvelopeLabel(1.0), "SigmaX, sigmaY [micron]");
  EXPECT_EQ(DisplayFactor(30.0, 0.2, 1e-6), 100.0);   // 10^trunc(log10 150)
  // The ratio 30/5 = 6 has log10 0.78, which truncates to 0, so the factor is 10^0 = 1.
  EXPECT_EQ(DisplayFactor(30.0, 5.0, 1e-6), 1.0);
  // Truncation goes toward zero: rounding down would make -1.2 into -2 and the factor 0.01.
  EXPECT_EQ(DisplayFactor(30.0, 500.0, 1e-6), 0.1);   // trunc(-1.2) = -1
  // The value 1e-7 lies below the threshold 1e-6 given as third argument, so the factor stays 1;
  // the ratio 3e8 alone would give 1e8.
  EXPECT_EQ(DisplayFactor(30.0, 1e-7, 1e-6), 1.0);    // no dispersion
}

TEST(TouschekPlot, ZoomStaysInsideThePeriod) {
  const double period = 30.0, ds = 0.1;
  TouschekZoom z = FullZoom(period);
  z = ApplyZoom(z, 1, ds, period);
  EXPECT_DOUBLE_EQ(z.width, 10.0);
  z = ApplyZoom(z, 0, ds, period);  // 15 - 10/3, then clamped to 5
  EXPECT_DOUBLE_EQ(z.centre, 15.0 - 10.0 / 3.0);
  // Three shifts of 10/3 from 15 arrive at 5, half the width, where the window's left edge meets
  // 0.
  z = ApplyZoom(ApplyZoom(z, 0, ds, period), 0, ds, period);
  EXPECT_DOUBLE_EQ(z.centre, 5.0);
  // Thirds of 10 run 3.33, 1.11, 0.37, so the third step already meets the limit of 1.0 and the
  // other two must leave it there.
  for (int i = 0; i < 5; ++i) z = ApplyZoom(z, 1, ds, period);
  EXPECT_DOUBLE_EQ(z.width, 10 * ds);  // not below 10 ds
  // At full width only the middle of the period keeps both edges inside, so the centre has to
  // return from the left to 15.
  for (int i = 0; i < 6; ++i) z = ApplyZoom(z, 2, ds, period);
  EXPECT_DOUBLE_EQ(z.width, period);
  EXPECT_DOUBLE_EQ(z.centre, period / 2);
}

// Gathers the colour of each pen set during one drawing, axes and frame included, so callers ask
// whether a colour is present rather than compare whole sets.
std::set<std::tuple<int, int, int>> PenColours(const TouschekStudy& study, int choice) {
  RecordingCanvas canvas;
  TouschekPicture picture;
  picture.study = &study;
  picture.choice = choice;
  picture.zoom = FullZoom(study.PeriodLength());
  DrawTouschekPlot(canvas, 600, 400, 1, picture);
  std::set<std::tuple<int, int, int>> colours;
  for (const DrawOp& op : canvas.Ops()) {
    if (const auto* pen = std::get_if<draw_ops::SetPen>(&op)) {
      colours.insert({pen->pen.colour.r, pen->pen.colour.g, pen->pen.colour.b});
    }
  }
  return colours;
}

TEST(TouschekPlot, EachViewDrawsItsCurvesInTheirColours) {
  TouschekInputs in;
  in[kTouschekEnergy] = 3.0;
  in[kTouschekVoltage] = 1.0;
  in[kTouschekHarmonic] = 60.0;
  TouschekStudy study(test::FodoRing(8, true), in);
  const struct {
    int choice;
    std::set<std::tuple<int, int, int>> colours;
  } cases[] = {
      {kTouschekPlotBeta, {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}}},
      {kTouschekPlotH, {{0, 255, 0}}},
      {kTouschekPlotEnvelope, {{0, 0, 255}, {255, 0, 0}}},
      {kTouschekPlotApertures, {{0, 0, 255}, {255, 0, 0}}},
      {kTouschekPlotVolume, {{0, 128, 128}}},
      {kTouschekPlotAcceptance, {{0, 0, 0}, {128, 0, 0}, {0, 255, 0}}},
      {kTouschekPlotZeta, {{128, 0, 128}}},
      {kTouschekPlotRate, {{128, 0, 0}}},
  };
  for (const auto& c : cases) {
    const auto drawn = PenColours(study, c.choice);
    for (const auto& colour : c.colours) EXPECT_TRUE(drawn.count(colour)) << c.choice << " " << std::get<0>(colour);
  }
  // Applying the tracked acceptance changes the study, so the drawings below are made from it
  // afterwards and are checked for the colours expected with tracking results.
  study.ApplyAcceptance(TrackMomentumAcceptance(study.Model(), study.Search(false), {}));
  EXPECT_TRUE(PenColours(study, kTouschekPlotAcceptance).count({255, 0, 0}));
  EXPECT_TRUE(PenColours(study, kTouschekPlotZeta).count({128, 0, 255}));  // magenta and blue
  EXPECT_TRUE(PenColours(study, kTouschekPlotLogRate).count({255, 0, 0}));
}

}  // namespace
}  // namespace zan
