// The view of the optics window: zoom level and centre moved by the seven view buttons.
#include "optics/view/optics_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zan {
namespace {

constexpr double kC = 190.8;
using B = ViewButton;

struct ViewCase {
  const char* name;
  std::vector<ViewButton> buttons;
  double sMin, sMax;  // from the formulas: W = 0.7^z C, centre moved and kept in [W/2, C - W/2]
};

class ViewButtons : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewButtons, GiveTheRangeOfTheFormulas) {
  OpticsView view = FullOpticsView(kC);
  for (const ViewButton b : GetParam().buttons) ApplyViewButton(view, b);
  EXPECT_NEAR(view.Min(), GetParam().sMin, 1e-12 * kC);
  EXPECT_NEAR(view.Max(), GetParam().sMax, 1e-12 * kC);
}

const double kW1 = 0.7 * kC;
const double kW2 = 0.49 * kC;

INSTANTIATE_TEST_SUITE_P(
    Optics, ViewButtons,
    ::testing::Values(
        ViewCase{"Full", {}, 0.0, kC},
        ViewCase{"ZoomInTwiceShiftRight", {B::kZoomIn, B::kZoomIn, B::kShiftRight},
                 kC / 2 + kW2 / 3 - kW2 / 2, kC / 2 + kW2 / 3 + kW2 / 2},
        ViewCase{"ShiftLeftAtTheLeftEdgeStaysThere", {B::kZoomIn, B::kLeftEdge, B::kShiftLeft}, 0.0, kW1},
        ViewCase{"RightEdge", {B::kZoomIn, B::kZoomIn, B::kRightEdge}, kC - kW2, kC},
        ViewCase{"ShiftRightStopsAtTheEnd",
                 {B::kZoomIn, B::kShiftRight, B::kShiftRight, B::kShiftRight}, kC - kW1, kC},
        ViewCase{"ZoomOutKeepsTheViewInside", {B::kZoomIn, B::kZoomIn, B::kRightEdge, B::kZoomOut},
                 kC - kW1, kC},
        ViewCase{"ZoomOutAtZeroDoesNothing", {B::kZoomOut}, 0.0, kC},
        ViewCase{"FullViewFromAnywhere", {B::kZoomIn, B::kZoomIn, B::kRightEdge, B::kFullView}, 0.0, kC},
        ViewCase{"ShiftOnTheFullViewDoesNothing", {B::kShiftLeft, B::kShiftRight}, 0.0, kC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpticsView, ZoomStopsAtTwentyLevels) {
  OpticsView view = FullOpticsView(kC);
  for (int i = 0; i < 20; ++i) ApplyViewButton(view, ViewButton::kZoomIn);
  EXPECT_EQ(view.zoom, 20);
  EXPECT_DOUBLE_EQ(view.Width(), std::pow(0.7, 20) * kC);
  ApplyViewButton(view, ViewButton::kZoomIn);
  EXPECT_EQ(view.zoom, 20);
  EXPECT_DOUBLE_EQ(view.Width(), std::pow(0.7, 20) * kC);
  EXPECT_DOUBLE_EQ(view.centre, kC / 2);
}

TEST(OpticsView, SamplingIsTheRangeAtOneStepPerPixel) {
  OpticsView view = FullOpticsView(kC);
  ApplyViewButton(view, ViewButton::kZoomIn);
  const FineSamplingOptions s = ViewSampling(view, 700);
  EXPECT_DOUBLE_EQ(s.sMin, view.Min());
  EXPECT_DOUBLE_EQ(s.sMax, view.Max());
  EXPECT_DOUBLE_EQ(s.ds, 0.7 * kC / 700);
  EXPECT_TRUE(s.enabled);
  EXPECT_GT(ViewSampling(view, 0).ds, 0.0);  // a plot of no width still gets a finite step
}

TEST(OpticsView, NearestPositionByTheEndsOfTheElements) {
  OpticsTable table;
  for (const double s : {0.0, 1.0, 1.0, 3.0, 7.0}) {
    OpticsRow row;
    row[kRowS] = s;
    table.columns[0].push_back(row);
  }
  EXPECT_EQ(NearestPosition(table, -5.0), 0);   // left of all elements: the start
  EXPECT_EQ(NearestPosition(table, 0.4), 0);
  EXPECT_EQ(NearestPosition(table, 0.6), 1);    // the first of two positions at the same s
  EXPECT_EQ(NearestPosition(table, 2.1), 3);
  EXPECT_EQ(NearestPosition(table, 100.0), 4);  // right of all: the end
  EXPECT_EQ(NearestPosition(OpticsTable{}, 1.0), -1);
}

}  // namespace
}  // namespace zan
