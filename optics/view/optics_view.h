// The part of the lattice the optics window shows: a zoom level and a centre, moved by the
// seven view buttons, and the plot range and resolution handed to FineSampling.
#pragma once

#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"

namespace zan {

inline constexpr int kMaxZoomLevel = 20;
inline constexpr double kZoomStep = 0.7;  // each zoom level shows 0.7 of the width before

enum class ViewButton {
  kLeftEdge,    // "|<---"
  kShiftLeft,   // "<---"  by a third of the width
  kZoomIn,      // "<--->"
  kZoomOut,     // ">---<"
  kFullView,    // "|----|"
  kShiftRight,  // "--->"
  kRightEdge,   // "--->|"
};

struct OpticsView {
  double length = 0.0;  // C, the sum of all element lengths [m]
  int zoom = 0;         // 0 ... 20
  double centre = 0.0;  // kept within [W/2, C - W/2]

  // W = 0.7^zoom C.
  double Width() const;
  double Min() const { return centre - 0.5 * Width(); }
  double Max() const { return centre + 0.5 * Width(); }
};

// The whole lattice of length C: zoom 0, centre C/2.
OpticsView FullOpticsView(double length);

void ApplyViewButton(OpticsView& view, ViewButton button);

// The lattice changed length (an element edited): the view keeps its zoom level and its
// centre as far as the new length allows.
void SetViewLength(OpticsView& view, double length);

// The plot range of the view and a resolution of one step per pixel of a plot `pixels` wide.
FineSamplingOptions ViewSampling(const OpticsView& view, int pixels);

// The lattice position whose end (row s of column 0) lies nearest to s; before the first
// element the start (0), beyond the last the end (N). -1 for a table without rows.
int NearestPosition(const OpticsTable& table, double s);

}  // namespace zan
