// Thinning a curve to a few points per pixel column keeps the picture: every column keeps its
// first, lowest, highest and last point in curve order, so peaks and the joints to the next
// column stay, and nothing else is added.
#include "plot/base/curve_decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace zan {
namespace {

std::vector<Point> Decimated(const std::vector<Point>& points) {
  std::vector<Point> out;
  DecimateToPixelColumns(points, out);
  return out;
}

TEST(CurveDecimation, KeepsFirstLowHighLastOfEachColumnInOrder) {
  // Column 0: in at 5, peak 9, dip 1, out at 4. Column 1: one point. Column 2: dip before peak.
  const std::vector<Point> curve{{0, 5}, {0, 6}, {0, 9}, {0, 3}, {0, 1}, {0, 4},
                                 {1, 7}, {2, 2}, {2, 0}, {2, 8}, {2, 5}};
  EXPECT_EQ(Decimated(curve),
            (std::vector<Point>{{0, 5}, {0, 9}, {0, 1}, {0, 4}, {1, 7}, {2, 2}, {2, 0}, {2, 8}, {2, 5}}));
}

TEST(CurveDecimation, FewPointsPassAndRepeatsAreDropped) {
  EXPECT_TRUE(Decimated({}).empty());
  EXPECT_EQ(Decimated({{3, 3}}), (std::vector<Point>{{3, 3}}));
  EXPECT_EQ(Decimated({{0, 0}, {0, 0}, {1, 1}, {2, 2}}), (std::vector<Point>{{0, 0}, {1, 1}, {2, 2}}));
}

// A ring's worth of points on a narrow plot: at most four points per column, and each
// column's extremes are those of the full curve.
TEST(CurveDecimation, ManyPointsPerColumnKeepTheirExtremes) {
  std::vector<Point> curve;
  for (int i = 0; i < 100000; ++i) curve.push_back({i / 97, (i * 7919) % 1000});
  const std::vector<Point> out = Decimated(curve);
  std::map<int, std::pair<int, int>> full, kept;
  const auto extremes = [](std::map<int, std::pair<int, int>>& m, Point p) {
    auto [it, fresh] = m.try_emplace(p.x, p.y, p.y);
    it->second = {std::min(it->second.first, p.y), std::max(it->second.second, p.y)};
  };
  for (Point p : curve) extremes(full, p);
  for (Point p : out) extremes(kept, p);
  EXPECT_EQ(kept, full);
  EXPECT_LE(out.size(), 4 * full.size());
}

}  // namespace
}  // namespace zan
