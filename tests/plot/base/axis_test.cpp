// Tick algorithm of the plot axes: nice steps, exponent factoring, tick indices, decimals.
// Every expectation below is worked out by hand from the rules (raw step = range / 5,
// decade, mantissa thresholds 2, 4, 8, 16 → 1, 2, 5, 10), not taken from the code.
#include "plot/base/axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/base/recording_canvas.h"

namespace zan {
namespace {

std::vector<std::string> Labels(const AxisTicks& t) {
  std::vector<std::string> labels;
  for (std::int64_t i = t.first; i <= t.last; ++i) labels.push_back(TickLabel(t, i));
  return labels;
}

struct TickCase {
  const char* name;
  double lo, hi;
  double step;
  int exponent;
  std::vector<std::string> labels;
};

class VPlotTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(VPlotTicks, StepExponentAndLabels) {
  const TickCase& c = GetParam();
  const AxisTicks t = ComputeAxisTicks(c.lo, c.hi, VPlotAxisRules());
  ASSERT_TRUE(t.valid);
  // The nice step is a power of ten times 1, 2, 5 or 10: relative 1e-12 covers pow().
  EXPECT_NEAR(t.step, c.step, 1e-12 * c.step);
  EXPECT_EQ(t.exponent, c.exponent);
  EXPECT_EQ(Labels(t), c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, VPlotTicks,
    ::testing::Values(
        // raw 0.6, decade −1, mantissa 6 → 5 × 10^-1; one decimal.
        TickCase{"zero_to_three", 0, 3, 0.5, 0, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}},
        // raw 600, decade 2, mantissa 6 → 500; decade 2 factors no exponent.
        TickCase{"zero_to_3000", 0, 3000, 500, 0, {"0", "500", "1000", "1500", "2000", "2500", "3000"}},
        // raw 1.2e-4, decade −4 → step 1e-4, E = −3; the tick at 6e-4 makes room for the mark.
        TickCase{"zero_to_6e-4", 0, 6e-4, 1e-4, -3, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
        // raw 0.2: mantissa exactly 2 is not below 2 → factor 2.
        TickCase{"unit", 0, 1, 0.2, 0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        // raw 0.1 = 10^-1 exactly: decade −2, mantissa 10 → step 0.1.
        TickCase{"half", 0, 0.5, 0.1, 0, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
        // raw 400, mantissa 4 → 5 × 10^2.
        TickCase{"zero_to_2000", 0, 2000, 500, 0, {"0", "500", "1000", "1500", "2000"}},
        // raw 1000: decade 3 → E = 3, last tick dropped.
        TickCase{"zero_to_5000", 0, 5000, 1000, 3, {"0.0", "1.0", "2.0", "3.0", "4.0"}},
        // raw 2e4: decade 4 → E = 4.
        TickCase{"zero_to_1e5", 0, 1e5, 2e4, 4, {"0.0", "2.0", "4.0", "6.0", "8.0"}},
        // raw 2e-3: decade −3 → E = −2.
        TickCase{"zero_to_1e-2", 0, 1e-2, 2e-3, -2, {"0.0", "0.2", "0.4", "0.6", "0.8"}},
        // Symmetric about zero: raw 0.4 → 0.5; ticks −2 … 2.
        TickCase{"minus_one_to_one", -1, 1, 0.5, 0, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        // Entirely negative: raw 1; first index −7, last −2.
        TickCase{"negative", -7, -2, 1, 0, {"-7", "-6", "-5", "-4", "-3", "-2"}},
        // Off the grid: raw 0.156 (mantissa 1.56 → 1); first tick above lo, last below hi.
        TickCase{"off_grid", 0.13, 0.91, 0.1, 0, {"0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        // Reversed range: ticks run from lo down to hi.
        TickCase{"reversed", 3, 0, 0.5, 0, {"3.0", "2.5", "2.0", "1.5", "1.0", "0.5", "0.0"}},
        TickCase{"reversed_negative", 1, -1, 0.5, 0, {"1.0", "0.5", "0.0", "-0.5", "-1.0"}},
        // Ticks tiny against the values: raw 6e-4 has decade −4, but no exponent is factored
        // and the step 0.0005 asks for 3 zeros + 1 = 4 decimals.
        TickCase{"tiny_steps", 1000, 1000.003, 5e-4, 0,
                 {"1000.0000", "1000.0005", "1000.0010", "1000.0015", "1000.0020", "1000.0025",
                  "1000.0030"}}),
    [](const ::testing::TestParamInfo<TickCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == '-') ch = 'm';
      }
      return name;
    });

TEST(AxisTicks, EdgeCaseDetailsOfSmallRange) {
  const AxisTicks t = ComputeAxisTicks(0, 6e-4, VPlotAxisRules());
  EXPECT_EQ(t.decade, -4);
  EXPECT_EQ(t.decimals, 1);
  EXPECT_EQ(t.first, 0);
  EXPECT_EQ(t.last, 5);
  EXPECT_EQ(t.dropped, 6);
  EXPECT_EQ(ExponentMark(t.exponent), "xE-3");
}

TEST(AxisTicks, ZeroToThreeDetails) {
  const AxisTicks t = ComputeAxisTicks(0, 3, VPlotAxisRules());
  EXPECT_DOUBLE_EQ(t.rawStep, 0.6);
  EXPECT_EQ(t.decade, -1);
  EXPECT_EQ(t.decimals, 1);
}

TEST(AxisTicks, ReversedRangeHasNegativeSign) {
  const AxisTicks t = ComputeAxisTicks(3, 0, VPlotAxisRules());
  EXPECT_EQ(t.sign, -1);
  EXPECT_EQ(t.first, -6);
  EXPECT_EQ(t.last, 0);
  // The tick at zero is a plain zero, never "-0".
  EXPECT_FALSE(std::signbit(t.Value(0)));
}

TEST(AxisTicks, DecimalsCountedInTenDecimalsForVPlot) {
  // raw 5e-10 (decade −10, mantissa 5), tiny against 1: no exponent. "0.0000000005" has
  // nine zeros after the point → 10 decimals; written with 8 decimals only eight zeros show.
  const double lo = 1.0;
  const double hi = 1.0 + 2.5e-9;
  EXPECT_EQ(ComputeAxisTicks(lo, hi, VPlotAxisRules()).decimals, 10);
  EXPECT_EQ(ComputeAxisTicks(lo, hi, AxisRules{5.0, true, 8}).decimals, 9);
}

TEST(AxisTicks, EmptyOrNonFiniteRangesGiveNoTicks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [lo, hi] : {std::pair{2.0, 2.0}, std::pair{0.0, 0.0}, std::pair{nan, 1.0},
                        std::pair{0.0, inf}, std::pair{-inf, inf}}) {
    const AxisTicks t = ComputeAxisTicks(lo, hi, VPlotAxisRules());
    EXPECT_FALSE(t.valid) << lo << " " << hi;
    EXPECT_EQ(t.Count(), 0);
  }
  // Values so large against the range that tick indices would not fit a double's mantissa.
  EXPECT_FALSE(ComputeAxisTicks(1e20, 1e20 + 1e4, VPlotAxisRules()).valid);
  // Extreme but finite ranges still work.
  const AxisTicks huge = ComputeAxisTicks(0, 1e300, VPlotAxisRules());
  ASSERT_TRUE(huge.valid);
  EXPECT_EQ(huge.exponent, 299);
}

// CanvasPlotter: (hi − lo)/(n − 1) instead of /5, and no tiny-step rule.
TEST(CanvasPlotterTicks, TickCountSetsTheRawStep) {
  // n = 4 over 0 … 3: raw 1 → step 1, four ticks, no decimals.
  const AxisTicks four = ComputeAxisTicks(0, 3, CanvasPlotterAxisRules(4));
  EXPECT_DOUBLE_EQ(four.step, 1.0);
  EXPECT_EQ(Labels(four), (std::vector<std::string>{"0", "1", "2", "3"}));
  // n = 11 over 0 … 1: raw 0.1 → decade −2, mantissa 10 → 0.1.
  EXPECT_DOUBLE_EQ(ComputeAxisTicks(0, 1, CanvasPlotterAxisRules(11)).step, 0.1);
  // n below 2 counts as 2: raw 3, mantissa 3 → step 2.
  for (int n : {1, 0, -5}) {
    const AxisTicks t = ComputeAxisTicks(0, 3, CanvasPlotterAxisRules(n));
    EXPECT_DOUBLE_EQ(t.step, 2.0) << n;
    EXPECT_EQ(Labels(t), (std::vector<std::string>{"0", "2"})) << n;
  }
}

TEST(CanvasPlotterTicks, ExponentFollowsTheDecadeAlone) {
  // 1000 … 1000.003 over 6 ticks: raw 6e-4 as for VPlot, but without the tiny-step rule the
  // decade −4 factors out E = −3: labels are value / 1e-3.
  const AxisTicks t = ComputeAxisTicks(1000, 1000.003, CanvasPlotterAxisRules(6));
  EXPECT_EQ(t.exponent, -3);
  EXPECT_EQ(t.decimals, 1);
  ASSERT_GT(t.Count(), 0);
  EXPECT_EQ(TickLabel(t, t.first), "1000000.0");
  const AxisTicks v = ComputeAxisTicks(1000, 1000.003, VPlotAxisRules());
  EXPECT_EQ(v.exponent, 0);
}

// Labels drawn by DrawAxis fit the room the axis has: on a short axis with wide labels (tunes
// above 100, a dense y axis) no two labels overlap and none leaves the axis' extent. A fixed
// measure (8 × 12 px per character) makes the geometry exact.
struct AxisRoomCase {
  const char* name;
  int position;
  double lo, hi;
  int length;  // pixels along the axis
};

class AxisLabelRoom : public ::testing::TestWithParam<AxisRoomCase> {};

TEST_P(AxisLabelRoom, LabelsNeitherOverlapNorLeaveTheAxis) {
  const AxisRoomCase& c = GetParam();
  RecordingCanvas canvas([](const Font&, std::string_view text) {
    return TextExtent{8 * static_cast<int>(text.size()), 12};
  });
  const bool vertical = IsVerticalAxis(c.position);
  const AxisPlacement at{c.position, 300, 50, 50 + c.length, 50, 50 + c.length};
  // Vertical axes grow upwards: lo at the bottom (pixel 50 + length).
  const auto toPixel = [&](double v) {
    const double f = (v - c.lo) / (c.hi - c.lo);
    return static_cast<int>(std::lround(vertical ? 50 + c.length - f * c.length : 50 + f * c.length));
  };
  const AxisTicks ticks = ComputeAxisTicks(c.lo, c.hi, CanvasPlotterAxisRules(11));
  ASSERT_TRUE(ticks.valid);
  DrawAxis(canvas, at, ticks, "", AxisStyle{}, toPixel);
  std::vector<std::pair<int, int>> spans;  // along the axis
  for (const DrawOp& op : canvas.Ops()) {
    const auto* text = std::get_if<draw_ops::Text>(&op);
    if (text == nullptr) continue;
    const int along = vertical ? text->topLeft.y : text->topLeft.x;
    const int size = vertical ? 12 : 8 * static_cast<int>(text->text.size());
    spans.emplace_back(along, along + size);
  }
  ASSERT_GE(spans.size(), 2u) << "an axis keeps at least its two end labels' worth of numbers";
  std::sort(spans.begin(), spans.end());
  for (size_t k = 0; k < spans.size(); ++k) {
    EXPECT_GE(spans[k].first, 50);
    EXPECT_LE(spans[k].second, 50 + c.length);
    if (k > 0) {
      EXPECT_LE(spans[k - 1].second, spans[k].first) << "labels " << k - 1 << " and " << k << " overlap";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Axes, AxisLabelRoom,
    ::testing::Values(AxisRoomCase{"TunesAbove100", kAxisBottom, 100.0, 101.0, 200},
                      AxisRoomCase{"WideRangeOnANarrowAxis", kAxisBottom, -7.0, 0.5, 120},
                      AxisRoomCase{"DenseYAxis", kAxisLeft, -2.5, 2.5, 60},
                      AxisRoomCase{"RoomForEveryLabel", kAxisBottom, 0.0, 1.0, 800}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zan
