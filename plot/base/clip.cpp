#include "plot/base/clip.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zan {
namespace {

bool IsFinite(WorldPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Liang–Barsky: the part of the segment a → b inside the box, as parameters t0 ≤ t1 of
// a + t (b − a); false when the segment misses the box.
bool ClipParameters(WorldPoint a, WorldPoint b, const WorldRange& box, double& t0, double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{a.x - box.xmin, box.xmax - a.x, a.y - box.ymin, box.ymax - a.y};
  for (size_t i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  return true;
}

WorldPoint Along(WorldPoint a, WorldPoint b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

}  // namespace

std::vector<std::vector<WorldPoint>> ClipPolyline(std::span<const WorldPoint> points, const WorldRange& box) {
  std::vector<std::vector<WorldPoint>> runs;
  bool open = false;  // the last piece ended at the last point, inside the box
  for (size_t i = 1; i < points.size(); ++i) {
    const WorldPoint a = points[i - 1];
    const WorldPoint b = points[i];
    double t0 = 0.0;
    double t1 = 1.0;
    if (!IsFinite(a) || !IsFinite(b) || !ClipParameters(a, b, box, t0, t1)) {
      open = false;
      continue;
    }
    if (!open || t0 > 0.0) runs.push_back({t0 > 0.0 ? Along(a, b, t0) : a});
    runs.back().push_back(t1 < 1.0 ? Along(a, b, t1) : b);
    open = t1 == 1.0;
  }
  return runs;
}

}  // namespace zan
