/*
 * Lays out the cells of the dynamic-aperture picture and decides in which order they are tested,
 * so that a coarse picture of the whole plane appears early and is then refined. A grid is built
 * from its axes, its points are placed, and the visiting order is attached last, each point also
 * receiving its place in that order. Once tracking has set the done and lost marks, the remaining
 * functions turn them into rows of text, a fraction or an area.
 */
#include "tracking/aperture/da_grid.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace zan {
namespace {

bool PowerOfTwoPlusOne(int n) { return n >= 2 && std::has_single_bit(static_cast<unsigned>(n - 1)); }

// Refinement level of index i in the bisection order of n: 0 for the two ends, then 1 for the
// coarsest halving step and one more for every further halving.
int BisectionLevel(int i, int n) {
  // The ends must be caught first: index 0 has no lowest set bit to count. For n = 9, index 4 gets
  // level 1, indices 2 and 6 level 2, and the odd ones level 3.
  if (i == 0 || i == n - 1) return 0;
  const int top = std::bit_width(static_cast<unsigned>(n - 2)) - 1;
  return 1 + top - std::countr_zero(static_cast<unsigned>(i));
}

// Both counts 2^e + 1: the coarsest common sub-grid, then refinement passes that each halve the
// step, adding the edge-centred cells before the cell centres.
std::vector<DaVisitStep> SquareRefinementOrder(int nh, int nv) {
  const int hMax = nh - 1, vMax = nv - 1;
  std::vector<DaVisitStep> order;
  order.reserve(static_cast<size_t>(nh) * static_cast<size_t>(nv));
  const auto add = [&](int ih, int iv) { order.push_back({iv + ih * nv, false}); };
  // The shorter axis sets the first step: 33 by 17 cells give g = 16 and a first sub-grid of 3 by
  // 2 cells.
  int g = std::min(hMax, vMax);
  for (int i = 0; i < hMax / g; ++i) {
    for (int j = 0; j < vMax / g; ++j) add(g * i, g * j);
  }
  for (int j = 0; j < vMax / g; ++j) add(hMax, g * j);
  for (int i = 0; i < hMax / g; ++i) add(g * i, vMax);
  add(hMax, vMax);
  while (g > 1) {
    g /= 2;
    for (int p = 0; p < hMax / (2 * g); ++p) {
      for (int q = 0; q < vMax / (2 * g); ++q) {
        // (e, f) is the centre of a square of side 2g. Each square adds its right and upper edge
        // centres; the left and lower ones are added only at the border, as the neighbouring
        // square has them elsewhere. So no cell comes twice.
        const int e = g * (2 * p + 1), f = g * (2 * q + 1);
        add(e + g, f);
        add(e, f + g);
        if (p == 0) add(0, f);
        if (q == 0) add(e, 0);
      }
    }
    // A pass of its own, so that all edge centres of this step are tested before the first cell
    // centre.
    for (int p = 0; p < hMax / (2 * g); ++p) {
      for (int q = 0; q < vMax / (2 * g); ++q) add(g * (2 * p + 1), g * (2 * q + 1));
    }
  }
  return order;
}

// Any other counts: cells by refinement level (the coarser of the two axes' levels first), then
// in bisection order along each axis.
std::vector<DaVisitStep> LevelOrder(int nh, int nv) {
  std::vector<int> rankH(static_cast<size_t>(nh)), rankV(static_cast<size_t>(nv));
  const std::vector<int> bh = BisectionOrder(nh), bv = BisectionOrder(nv);
  // Inverts the bisection order: rankH[i] is the place at which index i is visited.
  for (int k = 0; k < nh; ++k) rankH[static_cast<size_t>(bh[static_cast<size_t>(k)])] = k;
  for (int k = 0; k < nv; ++k) rankV[static_cast<size_t>(bv[static_cast<size_t>(k)])] = k;
  std::vector<std::tuple<int, int, int, int>> keys;
  for (int ih = 0; ih < nh; ++ih) {
    for (int iv = 0; iv < nv; ++iv) {
      const int level = std::max(BisectionLevel(ih, nh), BisectionLevel(iv, nv));
      keys.emplace_back(level, rankH[static_cast<size_t>(ih)], rankV[static_cast<size_t>(iv)],
                        iv + ih * nv);
    }
  }
  std::sort(keys.begin(), keys.end());
  std::vector<DaVisitStep> order;
  for (const auto& k : keys) order.push_back({std::get<3>(k), false});
  return order;
}

// One line of cells per momentum (rows in plane 1, columns in plane 2), lines and cells within a
// line in bisection order; the records are rebuilt at the first cell of every line.
std::vector<DaVisitStep> MomentumLineOrder(DaPlane plane, int nh, int nv) {
  // With dp/p on the vertical axis a line of constant momentum is a row, otherwise a column.
  const bool rows = plane == DaPlane::kXDpp;
  const std::vector<int> lines = BisectionOrder(rows ? nv : nh);
  const std::vector<int> within = BisectionOrder(rows ? nh : nv);
  std::vector<DaVisitStep> order;
  for (const int line : lines) {
    bool first = true;
    for (const int k : within) {
      // The cell number is iv + ih * nv in both cases; only the roles of line and k change.
      order.push_back({rows ? line + k * nv : k + line * nv, first});
      first = false;
    }
  }
  return order;
}

}  // namespace

// Exponent 5 gives 33 cells. One more than a power of two lets each halving of the step reuse the
// cells already tested.
int CellCount(int exponent) { return (1 << std::clamp(exponent, kMinGridExponent, kMaxGridExponent)) + 1; }

std::vector<int> BisectionOrder(int n) {
  std::vector<int> order;
  if (n <= 0) return order;
  order.push_back(0);
  if (n == 1) return order;
  order.push_back(n - 1);
  if (n == 2) return order;
  // Each inner index appears once, in the pass whose step is the largest power of two dividing it.
  // For n = 9 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7; for n = 6 it is 0, 5, 4, 2, 1, 3.
  for (int g = std::bit_floor(static_cast<unsigned>(n - 2)); g >= 1; g /= 2) {
    for (int i = g; i < n - 1; i += 2 * g) order.push_back(i);
  }
  return order;
}

std::vector<DaVisitStep> VisitingOrder(DaPlane plane, int nh, int nv) {
  if (nh <= 0 || nv <= 0) return {};
  std::vector<DaVisitStep> order;
  if (plane != DaPlane::kXY) {
    order = MomentumLineOrder(plane, nh, nv);
  } else {
    order = PowerOfTwoPlusOne(nh) && PowerOfTwoPlusOne(nv) ? SquareRefinementOrder(nh, nv)
                                                           : LevelOrder(nh, nv);
    // In the x-y plane all cells share one momentum, so the first step alone asks for the orbit.
    order.front().recomputeOrbit = true;
  }
  return order;
}

namespace {

// Needs the points already sized, since it writes each one's visit number through the order.
DaGrid WithOrder(DaGrid grid) {
  grid.order = VisitingOrder(grid.plane, grid.h.cells, grid.v.cells);
  for (size_t k = 0; k < grid.order.size(); ++k) {
    grid.points[static_cast<size_t>(grid.order[k].point)].visit = static_cast<int>(k);
  }
  return grid;
}

}  // namespace

// The axis limits are the outer edges of the cells, so the points lie inside them: from min = 0
// with a half-width of 1 the centres are 1, 3, 5 and so on.
DaGrid RangeGrid(DaPlane plane, DaAxis h, DaAxis v) {
  DaGrid grid{plane, h, v, {}, {}};
  grid.points.resize(static_cast<size_t>(h.cells) * static_cast<size_t>(v.cells));
  const double hw = h.HalfWidth(), vw = v.HalfWidth();
  for (int ih = 0; ih < h.cells; ++ih) {
    for (int iv = 0; iv < v.cells; ++iv) {
      DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(ih, iv))];
      p.h = h.min + (2 * ih + 1) * hw;
      p.v = v.min + (2 * iv + 1) * vw;
    }
  }
  return WithOrder(std::move(grid));
}

// Here the first and last values are cell centres, and the axes reach half a step further: 0 to 10
// with 3 cells gives steps of 5 and an axis from -2.5 to 12.5. Both counts must be at least 2, as
// the step divides by the count less one.
DaGrid CentreGrid(DaPlane plane, double hFirst, double hLast, int nh, double vFirst, double vLast,
                  int nv) {
  const double dh = (hLast - hFirst) / (nh - 1), dv = (vLast - vFirst) / (nv - 1);
  DaGrid grid{plane, {hFirst - dh / 2, hLast + dh / 2, nh}, {vFirst - dv / 2, vLast + dv / 2, nv}, {}, {}};
  grid.points.resize(static_cast<size_t>(nh) * static_cast<size_t>(nv));
  for (int ih = 0; ih < nh; ++ih) {
    for (int iv = 0; iv < nv; ++iv) {
      DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(ih, iv))];
      // The last centre is set directly, so that rounding in the multiplication cannot shift it.
      p.h = ih == nh - 1 ? hLast : hFirst + ih * dh;
      p.v = iv == nv - 1 ? vLast : vFirst + iv * dv;
    }
  }
  return WithOrder(std::move(grid));
}

// One string per vertical index, starting with the lowest, and one character per horizontal index.
// A cell not yet tested reads '0' like a lost one.
std::vector<std::string> SurvivalRows(const DaGrid& grid) {
  std::vector<std::string> rows(static_cast<size_t>(grid.v.cells),
                                std::string(static_cast<size_t>(grid.h.cells), '0'));
  for (int ih = 0; ih < grid.h.cells; ++ih) {
    for (int iv = 0; iv < grid.v.cells; ++iv) {
      const DaTestPoint& p = grid.points[static_cast<size_t>(grid.Index(ih, iv))];
      if (p.done && !p.lost) rows[static_cast<size_t>(iv)][static_cast<size_t>(ih)] = '1';
    }
  }
  return rows;
}

namespace {

double SurvivingCells(const DaGrid& grid) {
  return static_cast<double>(std::count_if(grid.points.begin(), grid.points.end(),
                                           [](const DaTestPoint& p) { return p.done && !p.lost; }));
}

}  // namespace

// Divides by all cells, so after a stopped run the untested ones count as not surviving.
double SurvivingFraction(const DaGrid& grid) {
  if (grid.points.empty()) return 0.0;
  return SurvivingCells(grid) / static_cast<double>(grid.points.size());
}

// A cell covers (2 hw)(2 vw) = 4 hw vw: half-widths of 0.5 and 0.25 give 0.5 per surviving cell,
// in the product of the axes' units.
double SurvivingArea(const DaGrid& grid) {
  return SurvivingCells(grid) * 4.0 * grid.h.HalfWidth() * grid.v.HalfWidth();
}

}  // namespace zan
