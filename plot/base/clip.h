// Clipping of world-coordinate curves to a box, so that a curve leaving a plot's area is cut
// at its edge instead of running over the margins and axes.
#pragma once

#include <span>
#include <vector>

#include "plot/base/mapping.h"

namespace zan {

// The pieces of a polyline inside the box (edges included); points that are not finite break it.
std::vector<std::vector<WorldPoint>> ClipPolyline(std::span<const WorldPoint> points, const WorldRange& box);

}  // namespace zan
