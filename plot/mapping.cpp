/*
 * Converts world coordinates to pixels by scaling the distance from the range's minimum, rounding
 * it and then adding the pixel offset.
 */
#include "plot/mapping.h"

#include <cmath>

namespace zan {

// Limits apply before rounding, so huge values cannot overflow int; NaN becomes -100000000.
int RoundPixel(double p) {
  constexpr double kLimit = 1e8;
  if (std::isnan(p)) return static_cast<int>(-kLimit);
  if (p > kLimit) return static_cast<int>(kLimit);
  if (p < -kLimit) return static_cast<int>(-kLimit);
  return static_cast<int>(std::lround(p));
}

int WorldMapping::ToPixelX(double x) const { return RoundPixel((x - xmin) * sx) + offsetX; }
int WorldMapping::ToPixelY(double y) const { return RoundPixel((y - ymin) * sy) + offsetY; }

}  // namespace zan
