// The linear map between world coordinates and pixels of a plot area:
//   px = round((x − xmin) · sx) + offsetX,   py = round((y − ymin) · sy) + offsetY,
// with sy negative so that y grows upwards on a surface whose pixel rows grow downwards.
#pragma once

namespace zan {

struct WorldRange {
  double xmin = 0.0;
  double xmax = 1.0;
  double ymin = 0.0;
  double ymax = 1.0;
  friend constexpr bool operator==(const WorldRange&, const WorldRange&) = default;
};

struct WorldPoint {
  double x = 0.0;
  double y = 0.0;
};

struct WorldMapping {
  double xmin = 0.0;
  double ymin = 0.0;
  double sx = 1.0;  // pixels per world unit
  double sy = -1.0;
  int offsetX = 0;  // pixel of xmin
  int offsetY = 0;  // pixel of ymin

  int ToPixelX(double x) const;
  int ToPixelY(double y) const;
  double ToWorldX(int px) const { return xmin + (px - offsetX) / sx; }
  double ToWorldY(int py) const { return ymin + (py - offsetY) / sy; }
};

// Rounds a pixel coordinate to the nearest integer, keeping it inside ±1e8 so that later
// integer arithmetic cannot overflow; a NaN lands far outside every surface.
int RoundPixel(double p);

}  // namespace zan
