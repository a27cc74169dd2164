// The test grid of the dynamic aperture: cells over one of three planes, each tracked from its
// centre, and the coarse-to-fine order in which they are visited so that a stopped run still
// leaves an even picture.
#pragma once

#include <string>
#include <vector>

namespace zan {

// The plane of the grid: horizontal axis against vertical axis.
enum class DaPlane { kXY = 0, kXDpp = 1, kDppY = 2 };

inline constexpr int kMinGridExponent = 1;
inline constexpr int kMaxGridExponent = 10;

// One cell: its centre in display units (mm or %), whether the particle from it was lost, and
// its place in the visiting order. `done` is set when the particle was lost or survived every
// turn (a stopped run leaves the cells it did not finish undone).
struct DaTestPoint {
  double h = 0.0, v = 0.0;
  bool lost = false;
  bool done = false;
  int visit = 0;
};

// One step of the visiting order: the test point's index and whether the kick records are to be
// rebuilt there (at the first step, and in the momentum planes where a new dp/p begins).
struct DaVisitStep {
  int point = 0;
  bool recomputeOrbit = false;
};

// An axis of the grid in display units: its range (cell edges) and the number of cells.
struct DaAxis {
  double min = 0.0, max = 0.0;
  int cells = 0;
  double HalfWidth() const { return (max - min) / (2.0 * cells); }
};

struct DaGrid {
  DaPlane plane = DaPlane::kXY;
  DaAxis h, v;
  std::vector<DaTestPoint> points;  // index v + h * Nv
  std::vector<DaVisitStep> order;

  int Index(int ih, int iv) const { return iv + ih * v.cells; }
};

// 2^e + 1 cells for the exponent e clamped to 1..10.
int CellCount(int exponent);

// The indices 0 .. n - 1 in bisection order: 0, n - 1, then for halving steps g the odd
// multiples of g below n - 1 (for n = 2^e + 1: g = (n - 1)/2, (n - 1)/4, ..., 1).
std::vector<int> BisectionOrder(int n);

// The grid over the two ranges, divided into equal cells with test points at their centres.
DaGrid RangeGrid(DaPlane plane, DaAxis h, DaAxis v);

// The grid whose cell centres run from hFirst to hLast and vFirst to vLast inclusive
// (at least two cells per axis), for cell-by-cell comparisons with other codes.
DaGrid CentreGrid(DaPlane plane, double hFirst, double hLast, int nh, double vFirst, double vLast,
                  int nv);

// The visiting order of every cell of an nh x nv grid in the plane, coarse to fine.
std::vector<DaVisitStep> VisitingOrder(DaPlane plane, int nh, int nv);

// Survival as one string per row of cells, bottom to top, "1" for a cell that survived.
std::vector<std::string> SurvivalRows(const DaGrid& grid);
// Share of the cells that survived, and their area in display units (mm^2, mm x %).
double SurvivingFraction(const DaGrid& grid);
double SurvivingArea(const DaGrid& grid);

}  // namespace zan
