/*
 * Walks the curve in runs of equal pixel x and writes at most four points of each run to the
 * output vector.
 */
#include "plot/base/curve_decimation.h"

#include <algorithm>
#include <array>

namespace zan {
namespace {

void Append(std::vector<Point>& out, Point p) {
  if (out.empty() || out.back() != p) out.push_back(p);
}

}  // namespace

void DecimateToPixelColumns(std::span<const Point> points, std::vector<Point>& out) {
  // `points` must not view `out`, whose elements are destroyed here.
  out.clear();
  std::size_t begin = 0;
  while (begin < points.size()) {
    // The run [begin, end) of points on the column x.
    const int x = points[begin].x;
    std::size_t end = begin + 1;
    std::size_t low = begin, high = begin;
    for (; end < points.size() && points[end].x == x; ++end) {
      if (points[end].y < points[low].y) low = end;
      if (points[end].y > points[high].y) high = end;
    }
    // Sorting the two extremes keeps curve order: y values 5, 9, 2, 4 give low = 2, high = 1 and
    // indices 0, 1, 2, 3.
    std::array<std::size_t, 4> kept{begin, std::min(low, high), std::max(low, high), end - 1};
    for (std::size_t k : kept) Append(out, points[k]);
    begin = end;
  }
}

}  // namespace zan
