// The dynamic-aperture test grid: cell counts, cell centres, the coarse-to-fine visiting order
// and the survival summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tracking/aperture/da_grid.h"

namespace zan {
namespace {

TEST(DaGrid, CellCountsAreClampedPowersOfTwoPlusOne) {
  // The exponent is clamped to 1..10 before 2^e + 1 is formed, so -3 and 0 give 3 cells like
  // exponent 1, and 11 gives 1025 like 10.
  const std::pair<int, int> cases[] = {{-3, 3}, {0, 3}, {1, 3}, {3, 9}, {4, 17}, {5, 33}, {10, 1025}, {11, 1025}};
  for (const auto& [e, n] : cases) EXPECT_EQ(CellCount(e), n) << e;
}

TEST(DaGrid, BisectionOrderEndsFirstThenHalvingSteps) {
  EXPECT_EQ(BisectionOrder(1), (std::vector<int>{0}));
  EXPECT_EQ(BisectionOrder(2), (std::vector<int>{0, 1}));
  // After both ends, each halved step adds its odd multiples: 4, then 2 and 6, then 1, 3, 5, 7.
  // Even multiples were visited at a coarser step.
  EXPECT_EQ(BisectionOrder(9), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7}));
  // Not 2^e + 1: every index once, steps 4, 2, 1 below 6.
  EXPECT_EQ(BisectionOrder(7), (std::vector<int>{0, 6, 4, 2, 1, 3, 5}));
}

// Index of cell (h, v) in an nh x nv grid.
int At(int h, int v, int nv) { return v + h * nv; }

TEST(DaGrid, XYOrderOfASmallGridByHand) {
  // 5 x 3 cells (exponents 2 and 1): the 3 x 2 coarse cells with step 2, then one refinement.
  const int nv = 3;
  // The coarse pass takes row v = 0 and then v = 2 at h = 0, 2, 4. The refinement first visits the
  // seven cells with one odd index, then (1, 1) and (3, 1), where both are odd: 6 + 9 = 15 cells.
  const std::vector<int> expected = {At(0, 0, nv), At(2, 0, nv), At(4, 0, nv), At(0, 2, nv), At(2, 2, nv),
                                     At(4, 2, nv), At(2, 1, nv), At(1, 2, nv), At(0, 1, nv), At(1, 0, nv),
                                     At(4, 1, nv), At(3, 2, nv), At(3, 0, nv), At(1, 1, nv), At(3, 1, nv)};
  const std::vector<DaVisitStep> order = VisitingOrder(DaPlane::kXY, 5, 3);
  ASSERT_EQ(order.size(), expected.size());
  for (size_t k = 0; k < order.size(); ++k) {
    EXPECT_EQ(order[k].point, expected[k]) << k;
    // In the XY plane dp/p is the same for the whole grid, so one orbit, found at the first visit,
    // serves every cell.
    EXPECT_EQ(order[k].recomputeOrbit, k == 0) << k;
  }
}

TEST(DaGrid, EveryCellVisitedOnceInEveryPlane) {
  // The last three sizes have counts that are not all 2^e + 1, where the steps do not divide the
  // grid evenly.
  const std::pair<int, int> sizes[] = {{33, 17}, {33, 9}, {9, 17}, {3, 3}, {1025, 3}, {3, 65}, {31, 16}, {31, 13}, {2, 2}};
  for (const DaPlane plane : {DaPlane::kXY, DaPlane::kXDpp, DaPlane::kDppY}) {
    for (const auto& [nh, nv] : sizes) {
      const std::vector<DaVisitStep> order = VisitingOrder(plane, nh, nv);
      std::vector<int> seen(static_cast<size_t>(nh * nv), 0);
      for (const DaVisitStep& s : order) ++seen[static_cast<size_t>(s.point)];
      // A count of 0 is a skipped cell and 2 or more a repeated one, so testing for exactly 1
      // catches both.
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }))
          << static_cast<int>(plane) << " " << nh << "x" << nv;
    }
  }
}

TEST(DaGrid, MomentumPlanesRebuildAtEveryNewMomentum) {
  // Plane 1: rows of dp/p in bisection order, cells within a row in bisection order.
  const std::vector<DaVisitStep> rows = VisitingOrder(DaPlane::kXDpp, 5, 3);
  const std::vector<int> rowOrder = {0, 2, 1}, within = {0, 4, 2, 1, 3};
  for (size_t k = 0; k < rows.size(); ++k) {
    // Visit k = 7 is the third cell of the second row: h = within[2] = 2, v = rowOrder[1] = 2,
    // index 2 + 2 * 3 = 8.
    EXPECT_EQ(rows[k].point, At(within[k % 5], rowOrder[k / 5], 3)) << k;
    // The row changes every five visits, so the orbit is rebuilt at k = 0, 5 and 10.
    EXPECT_EQ(rows[k].recomputeOrbit, k % 5 == 0) << k;
  }
  // Plane 2: columns of dp/p.
  const std::vector<DaVisitStep> columns = VisitingOrder(DaPlane::kDppY, 3, 5);
  for (size_t k = 0; k < columns.size(); ++k) {
    // Here h carries dp/p, so the two index lists swap places and a column of five v cells shares
    // one orbit.
    EXPECT_EQ(columns[k].point, At(rowOrder[k / 5], within[k % 5], 5)) << k;
    EXPECT_EQ(columns[k].recomputeOrbit, k % 5 == 0) << k;
  }
}

TEST(DaGrid, RangeGridCentresAndVisitNumbers) {
  const DaGrid grid = RangeGrid(DaPlane::kXY, {-12.0, 12.0, 33}, {0.0, 6.0, 17});
  ASSERT_EQ(grid.points.size(), 33u * 17u);
  // Half widths of a cell: 33 cells tile the 24 wide range and 17 the 6 high one, so the outer
  // centres lie half a cell inside the limits.
  const double hw = 24.0 / 66.0, vw = 6.0 / 34.0;
  EXPECT_DOUBLE_EQ(grid.points[At(0, 0, 17)].h, -12.0 + hw);
  EXPECT_DOUBLE_EQ(grid.points[At(0, 0, 17)].v, vw);
  EXPECT_DOUBLE_EQ(grid.points[At(32, 16, 17)].h, 12.0 - hw);
  // Centre i lies 2i + 1 half widths from the minimum; for i = 16 that is 33, the middle of the
  // range.
  EXPECT_DOUBLE_EQ(grid.points[At(16, 8, 17)].h, -12.0 + 33 * hw);
  for (size_t k = 0; k < grid.order.size(); ++k) {
    // The visit number stored in a cell is the inverse of the order list.
    EXPECT_EQ(grid.points[static_cast<size_t>(grid.order[k].point)].visit, static_cast<int>(k));
  }
}

TEST(DaGrid, CentreGridRunsFromFirstToLastCentre) {
  // Seven centres from -3 to 3 are 1 apart, so the range reaches half a cell further on each side,
  // to -3.5 and 3.5.
  const DaGrid grid = CentreGrid(DaPlane::kXDpp, -3.0, 3.0, 7, -2.0, 2.0, 5);
  EXPECT_DOUBLE_EQ(grid.points[At(0, 0, 5)].h, -3.0);
  EXPECT_DOUBLE_EQ(grid.points[At(6, 4, 5)].h, 3.0);
  EXPECT_DOUBLE_EQ(grid.points[At(6, 4, 5)].v, 2.0);
  EXPECT_DOUBLE_EQ(grid.points[At(3, 1, 5)].v, -1.0);
  EXPECT_DOUBLE_EQ(grid.h.min, -3.5);
  EXPECT_DOUBLE_EQ(grid.v.max, 2.5);
  EXPECT_DOUBLE_EQ(grid.h.HalfWidth(), 0.5);
}

TEST(DaGrid, SurvivalRowsFractionAndArea) {
  DaGrid grid = CentreGrid(DaPlane::kXY, 0.0, 2.0, 3, 0.0, 1.0, 2);
  // Bottom row: cells 0 and 1 survive, cell 2 lost; top row: cell 0 survives, cell 1 not done.
  const struct {
    int h, v;
    bool done, lost;
  } cells[] = {{0, 0, true, false}, {1, 0, true, false}, {2, 0, true, true}, {0, 1, true, false}, {2, 1, true, true}};
  for (const auto& c : cells) {
    DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(c.h, c.v))];
    p.done = c.done;
    p.lost = c.lost;
  }
  // The first string is the row v = 0. Cell (1, 1), never done, shows 0 just like a lost cell.
  EXPECT_EQ(SurvivalRows(grid), (std::vector<std::string>{"110", "100"}));
  // The unfinished cell stays in the denominator: 3 of 6 cells, not 3 of the 5 done.
  EXPECT_DOUBLE_EQ(SurvivingFraction(grid), 0.5);
  EXPECT_DOUBLE_EQ(SurvivingArea(grid), 3.0 * 1.0 * 1.0);
}

}  // namespace
}  // namespace zan
