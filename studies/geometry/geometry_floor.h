// Floor coordinates of the reference orbit: entry, middle and exit of every lattice position
// in the horizontal plane from a start point and direction, and the corners of the path
// (where the curvature changes) named for the survey. Uses element lengths and bending
// angles only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// A point of the path: floor coordinates [m], path length [m] and direction [rad].
struct FloorPoint {
  double x = 0.0;
  double y = 0.0;
  double s = 0.0;
  double angle = 0.0;
};

struct GeometryElement {
  int element = -1;  // index into latticeElements
  int kind = kDrift;
  std::string name;  // at most 25 characters
  bool inverted = false;
  FloorPoint entry, middle, exit;
  double curvature = 0.0;  // 1/R [1/m]; a positive bending angle gives a negative curvature
  bool listed = false;     // the survey list has covered this position
};

struct GeometryVertex {
  FloorPoint point;
  double curvature = 0.0;
  int element = 0;   // element index counted from 1 (0 at the start), negative at a bend's entry
  std::string name;  // at most 25 characters
  bool startsWithX = false;
};

struct FloorPlan {
  std::vector<GeometryElement> elements;  // one per lattice position, in order
  std::vector<GeometryVertex> vertices;   // the first is "START"
  FloorPoint start, end;
};

// Curvatures smaller than this count as straight.
inline constexpr double kStraightCurvature = 1e-6;

// The floor plan from the start point (x0, y0) [m] and direction angle0 [deg], with the
// vertex names taken from the elements' allocation lists.
FloorPlan ComputeFloorPlan(const LatticeModel& model, double x0, double y0, double angle0Deg);

// The mean middle point of the Marker positions named "center" (any case); nothing when there
// are none.
std::optional<FloorPoint> CenteringPoint(const FloorPlan& plan);

// Moves every point of the plan by (dx, dy).
void ShiftFloorPlan(FloorPlan& plan, double dx, double dy);

}  // namespace zan
