// A curve of many more points than pixel columns (a whole ring of 10,000 positions on a
// screen 1,200 pixels wide) drawn as the same picture with a few points per column: in each
// run of points on one pixel column only the first, the lowest, the highest and the last are
// kept, in their order along the curve. Every peak and every joint to the neighbouring
// columns stays where it was, so the drawn line covers the same pixels.
#pragma once

#include <span>
#include <vector>

#include "plot/base/canvas.h"

namespace zan {

// Appends the decimated `points` to `out` (which is cleared first); consecutive equal points
// are written once.
void DecimateToPixelColumns(std::span<const Point> points, std::vector<Point>& out);

}  // namespace zan
