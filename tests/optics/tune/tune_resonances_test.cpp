// Resonance lines of the tune diagram against an independent enumeration: every (j, k, l) with
// j + |k| up to the order whose line meets the window, found from the signs of j·Qx + k·Qy − l
// at the window's corners, with the classification for the lattice periodicity.
#include "optics/tune/tune_resonances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>

namespace zan {
namespace {

using Resonance = std::tuple<int, int, int, bool, bool>;  // j, k, l, skew, non-systematic

// All lines of order 1 … maxOrder meeting the closed window, one (j, k, l) per line (j > 0, or
// k > 0 when j = 0), by the corners: the line meets the square exactly when l lies between the
// smallest and largest value of j·Qx + k·Qy at its four corners.
std::set<Resonance> Enumerate(const TuneWindow& w, int maxOrder, int periods) {
  std::set<Resonance> lines;
  for (int j = 0; j <= maxOrder; ++j) {
    for (int k = -maxOrder; k <= maxOrder; ++k) {
      const int n = j + std::abs(k);
      if (n == 0 || n > maxOrder || (j == 0 && k < 0)) continue;
      const double corners[] = {j * w.xMin + k * w.yMin, j * w.xMin + k * w.yMax, j * w.xMax + k * w.yMin,
                                j * w.xMax + k * w.yMax};
      const double lo = *std::min_element(std::begin(corners), std::end(corners));
      const double hi = *std::max_element(std::begin(corners), std::end(corners));
      for (int l = static_cast<int>(std::ceil(lo)); l <= static_cast<int>(std::floor(hi)); ++l) {
        lines.insert({j, k, l, n > 1 && k % 2 != 0, n > 2 && l % periods != 0});
      }
    }
  }
  return lines;
}

std::set<Resonance> AsSet(const std::vector<ResonanceLine>& lines) {
  std::set<Resonance> set;
  for (const ResonanceLine& r : lines) set.insert({r.j, r.k, r.l, r.skew, r.nonSystematic});
  return set;
}

TuneWindow Around(double qx, double qy, double range) {
  return {qx - range / 2, qx + range / 2, qy - range / 2, qy + range / 2};
}

struct Case {
  const char* name;
  double qx, qy, range;
  int order, periods;
};

class ResonanceCases : public ::testing::TestWithParam<Case> {};

TEST_P(ResonanceCases, SameLinesAsTheEnumeration) {
  const Case& c = GetParam();
  const TuneWindow w = Around(c.qx, c.qy, c.range);
  const std::vector<ResonanceLine> lines = ResonanceLines(w, c.order, c.periods);
  const std::set<Resonance> expected = Enumerate(w, c.order, c.periods);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(AsSet(lines), expected);
  EXPECT_EQ(lines.size(), expected.size()) << "a line listed twice";
}

// Every segment lies on its line, inside the window, and ends on the window's edges.
TEST_P(ResonanceCases, SegmentsAreClippedToTheWindow) {
  const Case& c = GetParam();
  const TuneWindow w = Around(c.qx, c.qy, c.range);
  const double eps = 1e-12 * (std::abs(c.qx) + std::abs(c.qy) + 1.0) * c.order;  // rounding of j·Qx + k·Qy
  auto onEdge = [&](TunePoint p) {
    return std::abs(p.qx - w.xMin) < eps || std::abs(p.qx - w.xMax) < eps || std::abs(p.qy - w.yMin) < eps ||
           std::abs(p.qy - w.yMax) < eps;
  };
  for (const ResonanceLine& r : ResonanceLines(w, c.order, c.periods)) {
    EXPECT_EQ(r.order, r.j + std::abs(r.k));
    for (const TunePoint p : {r.from, r.to}) {
      EXPECT_NEAR(r.j * p.qx + r.k * p.qy, r.l, eps) << r.j << " " << r.k << " " << r.l;
      EXPECT_GE(p.qx, w.xMin - eps);
      EXPECT_LE(p.qx, w.xMax + eps);
      EXPECT_GE(p.qy, w.yMin - eps);
      EXPECT_LE(p.qy, w.yMax + eps);
      EXPECT_TRUE(onEdge(p)) << r.j << " " << r.k << " " << r.l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkingPoints, ResonanceCases,
    ::testing::Values(Case{"Example", 10.2237, 7.2419, 0.5, 3, 12}, Case{"Order1", 10.2237, 7.2419, 1.7, 1, 12},
                      Case{"Order5Periods4", 0.3127, 0.1843, 0.5, 5, 4},
                      Case{"NoIntegerInside", 0.2517, 0.1493, 0.04, 7, 1},
                      Case{"Order12", 44.1731, 14.3893, 0.3, 12, 32},
                      Case{"NegativeTunes", -0.6381, 2.4117, 0.75, 4, 3},
                      Case{"WideView", 3.456, 1.234, 3.9, 6, 5}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ResonanceLines, OrderOneGivesOnlyIntegerLines) {
  const TuneWindow w = Around(10.2, 7.3, 2.0);
  const std::vector<ResonanceLine> lines = ResonanceLines(w, 1, 12);
  // Qx = 10, 11 (9.2 … 11.2) and Qy = 7, 8 (6.3 … 8.3).
  ASSERT_EQ(lines.size(), 4u);
  for (const ResonanceLine& r : lines) {
    EXPECT_EQ(r.order, 1);
    EXPECT_FALSE(r.skew);
    EXPECT_FALSE(r.nonSystematic);
    if (r.k == 0) {
      EXPECT_EQ(r.from.qx, r.to.qx);
      EXPECT_EQ(r.from.qy, w.yMin);
      EXPECT_EQ(r.to.qy, w.yMax);
    } else {
      EXPECT_EQ(r.from.qy, r.to.qy);
      EXPECT_EQ(r.from.qx, w.xMin);
    }
  }
}

// A view between the integers shows only the orders that cross it: here 0.23 … 0.27 by
// 0.13 … 0.17 meets no line of order 1 or 2 (Qx = 1/4 lies inside: order 4, not shown at 3).
TEST(ResonanceLines, NarrowViewShowsOnlyTheOrdersThatCrossIt) {
  const TuneWindow w{0.23, 0.27, 0.13, 0.17};
  EXPECT_TRUE(ResonanceLines(w, 2, 1).empty());
  for (const ResonanceLine& r : ResonanceLines(w, 3, 1)) EXPECT_EQ(r.order, 3);
  const std::vector<ResonanceLine> four = ResonanceLines(w, 4, 1);
  EXPECT_TRUE(std::any_of(four.begin(), four.end(), [](const ResonanceLine& r) {
    return r.j == 4 && r.k == 0 && r.l == 1;
  }));
}

TEST(ResonanceLines, OnePeriodHasNoNonSystematicLines) {
  for (const ResonanceLine& r : ResonanceLines(Around(3.37, 1.21, 1.0), 8, 1)) EXPECT_FALSE(r.nonSystematic);
}

TEST(ResonanceLines, ThirdOrderSkewLinesHaveAnOddMultipleOfQy) {
  // Qx + 2Qy = 1 is normal, 2Qx + Qy = 1 and 3Qy = 1 are skew.
  const std::vector<ResonanceLine> lines = ResonanceLines(Around(0.3, 0.33, 0.2), 3, 1);
  auto find = [&](int j, int k, int l) {
    return std::find_if(lines.begin(), lines.end(), [&](const ResonanceLine& r) { return r.j == j && r.k == k && r.l == l; });
  };
  ASSERT_NE(find(1, 2, 1), lines.end());
  EXPECT_FALSE(find(1, 2, 1)->skew);
  ASSERT_NE(find(2, 1, 1), lines.end());
  EXPECT_TRUE(find(2, 1, 1)->skew);
  ASSERT_NE(find(0, 3, 1), lines.end());
  EXPECT_TRUE(find(0, 3, 1)->skew);
}

TEST(ResonanceLines, HigherOrdersComeFirst) {
  const std::vector<ResonanceLine> lines = ResonanceLines(Around(0.31, 0.18, 0.5), 6, 1);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                             [](const ResonanceLine& a, const ResonanceLine& b) { return a.order > b.order; }));
}

TEST(ResonanceLines, UnusableWindowsGiveNoLines) {
  EXPECT_TRUE(ResonanceLines({NAN, 1.0, 0.0, 1.0}, 3, 1).empty());
  EXPECT_TRUE(ResonanceLines({0.0, 100.0, 0.0, 100.0}, 12, 1).empty());  // millions of lines
  EXPECT_TRUE(ResonanceLines({1.0, 1.0, 0.0, 1.0}, 3, 1).empty());
  EXPECT_TRUE(ResonanceLines({1e300, 1e301, 0.0, 1.0}, 3, 1).empty());
}

}  // namespace
}  // namespace zan
