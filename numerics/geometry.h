// Plane geometry for the floor-coordinate window: where a straight line meets a circle,
// and where two straight lines meet. Lines are given by a point and a direction angle.
#pragma once

namespace zan {

// Intersections of the line through (x1, y1) with direction theta and the circle of
// radius r about (xc, yc). `count` is 0 (no intersection), 1 (tangent, exactly) or 2;
// phi1 and phi2 are the angles about the circle's centre, in [0, 2 pi), of the points
// where the line meets it (0 when absent).
struct LineCircleIntersection {
  int count = 0;
  double phi1 = 0.0;
  double phi2 = 0.0;
};
LineCircleIntersection LineCircle(double x1, double y1, double theta, double xc, double yc,
                                  double r);

// Intersection of the line through (x1, y1) with direction theta1 and the line through
// (x2, y2) with direction theta2: the point and the signed distances from each given
// point along its own direction. `found` is false for (nearly) parallel lines,
// |sin(theta2 - theta1)| < 1e-12; the other fields are then 0.
struct LineLineIntersection {
  bool found = false;
  double x = 0.0;
  double y = 0.0;
  double distance1 = 0.0;
  double distance2 = 0.0;
};
LineLineIntersection LineLine(double x1, double y1, double theta1, double x2, double y2,
                              double theta2);

}  // namespace zan
