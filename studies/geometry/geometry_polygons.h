// The floor plan as filled polygons: every lattice position drawn as a shape of its kind
// (rectangles, bends as curved sectors cut by their pole faces, stars for monitors, ...)
// in its display colour, in a fixed drawing order of the kinds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/lattice_model.h"
#include "studies/geometry/geometry_floor.h"

namespace zan {

// The drawing sizes of the geometry window's parameter table [m, or a factor].
struct GeometrySizes {
  double bendingWidth = 0.5;
  double quadrupoleWidth = 0.7;
  double multipoleWidth = 0.6;
  double multipoleLength = 0.2;
  double undulatorWidth = 0.2;
  double xrayStretch = 1.0;
  double chamberWidth = 0.06;
  double monitorSize = 0.15;
  double correctorWidth = 0.1;
  double correctorLength = 0.1;
  double markerLength = 0.01;
};

struct FloorPolygonPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const FloorPolygonPoint&) const = default;
};

struct FloorPolygon {
  std::vector<FloorPolygonPoint> points;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  bool operator==(const FloorPolygon&) const = default;
};

// A box in floor coordinates [m].
struct FloorBox {
  double xmin = -1.0, xmax = 1.0, ymin = -1.0, ymax = 1.0;
};

// The bounding box of all polygon points (-1 ... 1 in both directions when there are none,
// widened about its middle where it has no extent).
FloorBox BoundingBox(const std::vector<FloorPolygon>& polygons);

// The kinds in the order they are drawn (later ones on top).
inline constexpr std::array<int, kKindCount> kGeometryDrawingOrder{
    kPhotonBeam, kDrift,     kBending,    kCombined,   kQuadrupole, kSolenoid,
    kUndulator,  kSeptum,    kKicker,     kSextupole,  kMultipole,  kHCorrector,
    kVCorrector, kMonitor,   kGirder,     kMarker,     kOpticsMarker};

// One polygon per lattice position of the plan, in drawing order.
std::vector<FloorPolygon> BuildFloorPolygons(const LatticeModel& model, const FloorPlan& plan,
                                             const GeometrySizes& sizes);

}  // namespace zan
