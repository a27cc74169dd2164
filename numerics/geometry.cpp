#include "numerics/geometry.h"

#include <cmath>

#include "numerics/special_functions.h"

namespace zan {

LineCircleIntersection LineCircle(double x1, double y1, double theta, double xc, double yc,
                                  double r) {
  LineCircleIntersection result;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  // l: distance of the centre from the line in units of the radius (signed).
  const double l = ((xc - x1) * s - (yc - y1) * c) / r;
  const double q = 1.0 - l * l;
  if (!(q >= 0.0)) return result;  // misses the circle (or r = 0 gave a NaN)
  if (q == 0.0) {
    result.count = 1;
    result.phi1 = Angle(-l * s, l * c);
    return result;
  }
  const double m = std::sqrt(q);
  result.count = 2;
  result.phi1 = Angle(-l * s + m * c, l * c + m * s);
  result.phi2 = Angle(-l * s - m * c, l * c - m * s);
  return result;
}

LineLineIntersection LineLine(double x1, double y1, double theta1, double x2, double y2,
                              double theta2) {
  LineLineIntersection result;
  const double sine = std::sin(theta2 - theta1);
  if (!(std::abs(sine) >= 1e-12)) return result;
  const double c1 = std::cos(theta1), s1 = std::sin(theta1);
  const double c2 = std::cos(theta2), s2 = std::sin(theta2);
  const double dx = x2 - x1, dy = y2 - y1;
  // Solve (x1, y1) + d1 (c1, s1) = (x2, y2) + d2 (c2, s2) by Cramer's rule.
  result.found = true;
  result.distance1 = (dx * s2 - dy * c2) / sine;
  result.distance2 = (dx * s1 - dy * c1) / sine;
  result.x = x1 + result.distance1 * c1;
  result.y = y1 + result.distance1 * s1;
  return result;
}

}  // namespace zan
