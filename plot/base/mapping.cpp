#include "plot/base/mapping.h"

#include <cmath>

namespace zan {

int RoundPixel(double p) {
  constexpr double kLimit = 1e8;
  if (std::isnan(p)) return static_cast<int>(-kLimit);
  if (p > kLimit) return static_cast<int>(kLimit);
  if (p < -kLimit) return static_cast<int>(-kLimit);
  // std::lround without the library call (a whole ring's curves round a million coordinates
  // per redraw): truncate, then step away from zero when the fraction is a half or more. The
  // fraction p - t is exact for |p| <= 1e8, so halves round as lround rounds them.
  int t = static_cast<int>(p);
  const double fraction = p - static_cast<double>(t);
  if (fraction >= 0.5) ++t;
  if (fraction <= -0.5) --t;
  return t;
}

int WorldMapping::ToPixelX(double x) const { return RoundPixel((x - xmin) * sx) + offsetX; }
int WorldMapping::ToPixelY(double y) const { return RoundPixel((y - ymin) * sy) + offsetY; }

}  // namespace zan
