#include "studies/geometry/geometry_polygons.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "numerics/geometry.h"

namespace zan {
namespace {

struct Corner {
  double u;  // along the beam, in half-lengths
  double v;  // across, in half-widths
};

constexpr double kMaxArcSteps = 10000.0;

constexpr std::array<Corner, 4> kRectangle{{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
constexpr std::array<Corner, 4> kBeamLine{{{0, 0.1}, {0, -0.1}, {1, -0.1}, {1, 0.1}}};
constexpr std::array<Corner, 8> kStar{
    {{-1, -1}, {-0.3, 0}, {-1, 1}, {0, 0.3}, {1, 1}, {0.3, 0}, {1, -1}, {0, -0.3}}};
constexpr std::array<Corner, 4> kCorrector{{{-1, 0.2}, {-1, 1}, {1, 1}, {1, 0.2}}};

struct Shape {
  double halfWidth = 0.1;
  double halfLength = 0.0;
  std::span<const Corner> corners = kRectangle;
};

Shape ShapeOf(const Element& e, const GeometrySizes& z) {
  const double hl = e.length > 0.0 ? e.length / 2.0 : z.markerLength / 2.0;
  switch (e.kind) {
    case kDrift: return {z.chamberWidth / 2.0, hl, kRectangle};
    case kQuadrupole:
    case kSolenoid: return {z.quadrupoleWidth / 2.0, hl, kRectangle};
    case kBending:
    case kCombined: return {z.bendingWidth / 2.0, hl, kRectangle};
    case kSextupole:
      return {z.multipoleWidth / 2.0, e.length > 0.0 ? e.length / 2.0 : z.multipoleLength / 2.0, kRectangle};
    case kMultipole: return {z.multipoleWidth / 2.0, z.multipoleLength / 2.0, kRectangle};
    case kUndulator: return {z.undulatorWidth / 2.0, hl, kRectangle};
    case kPhotonBeam: return {z.chamberWidth / 2.0, z.xrayStretch * e.photon.length, kBeamLine};
    case kMonitor: return {z.monitorSize / 2.0, z.monitorSize / 2.0, kStar};
    case kHCorrector: return {z.correctorWidth, z.correctorLength / 2.0, kCorrector};
    case kVCorrector: return {-z.correctorWidth, z.correctorLength / 2.0, kCorrector};
    default: return {0.1, hl, kRectangle};
  }
}

FloorPolygon Placed(const GeometryElement& g, const Shape& shape, std::uint32_t rgb) {
  FloorPolygon polygon;
  polygon.rgb = rgb;
  const double c = std::cos(g.middle.angle), s = std::sin(g.middle.angle);
  for (const Corner& k : shape.corners) {
    const double u = k.u * shape.halfLength, v = k.v * shape.halfWidth;
    polygon.points.push_back({g.middle.x + u * c - v * s, g.middle.y + u * s + v * c});
  }
  return polygon;
}

// The path direction at the point of the circle of signed radius r about (xc, yc) seen at
// angle psi from the centre (the path runs as centre + r (sin theta, -cos theta)).
double DirectionAt(double psi, double r) {
  return r > 0.0 ? psi + std::numbers::pi / 2.0 : psi - std::numbers::pi / 2.0;
}

// The direction nearest to `nominal` that differs from `theta` by whole turns.
double Unwrapped(double theta, double nominal) {
  const double turn = 2.0 * std::numbers::pi;
  return theta - turn * std::round((theta - nominal) / turn);
}

// Where the pole-face line through (x, y) with direction `face` meets the circle of signed
// radius r about the centre: the path direction there, the nominal one when the line misses.
double FaceOnCircle(double x, double y, double face, double xc, double yc, double r, double nominal) {
  const LineCircleIntersection hit = LineCircle(x, y, face, xc, yc, std::abs(r));
  if (hit.count < 2) return nominal;
  const double t1 = Unwrapped(DirectionAt(hit.phi1, r), nominal);
  const double t2 = Unwrapped(DirectionAt(hit.phi2, r), nominal);
  return std::abs(t1 - nominal) <= std::abs(t2 - nominal) ? t1 : t2;
}

FloorPolygon Sector(const Element& e, const GeometryElement& g, double halfWidth, std::uint32_t rgb) {
  const double b = g.curvature;
  const double rho = 1.0 / b;
  const double xc = g.entry.x - rho * std::sin(g.entry.angle);
  const double yc = g.entry.y + rho * std::cos(g.entry.angle);
  const double deflection = -b * e.length;
  // Steps of 0.01 rad; a deflection of many turns (a mistyped angle) is drawn with at most
  // kMaxArcSteps of them.
  const double wanted = std::abs(deflection) / 0.01;
  const int steps = std::isfinite(wanted) ? static_cast<int>(std::min(wanted, kMaxArcSteps)) + 1 : 1;
  double edgeIn = e.kind == kBending ? e.bend.edge1 : e.combined.edge1;
  double edgeOut = e.kind == kBending ? e.bend.edge2 : e.combined.edge2;
  if (g.inverted) std::swap(edgeIn, edgeOut);
  // Pole faces: perpendicular to the path, turned by the edge angles so that a rectangular
  // bend (edges of half the bending angle each) has parallel faces.
  const double sign = b > 0.0 ? 1.0 : -1.0;
  const double faceIn = g.entry.angle + std::numbers::pi / 2.0 + sign * edgeIn;
  const double faceOut = g.exit.angle + std::numbers::pi / 2.0 - sign * edgeOut;
  const auto arc = [&](double r) {
    const double from = FaceOnCircle(g.entry.x, g.entry.y, faceIn, xc, yc, r, g.entry.angle);
    const double to = FaceOnCircle(g.exit.x, g.exit.y, faceOut, xc, yc, r, g.exit.angle);
    std::vector<FloorPolygonPoint> points;
    for (int k = 0; k <= steps; ++k) {
      const double theta = from + (to - from) * k / steps;
      points.push_back({xc + r * std::sin(theta), yc - r * std::cos(theta)});
    }
    return points;
  };
  FloorPolygon polygon;
  polygon.rgb = rgb;
  polygon.points = arc(rho - halfWidth);
  const std::vector<FloorPolygonPoint> back = arc(rho + halfWidth);
  polygon.points.insert(polygon.points.end(), back.rbegin(), back.rend());
  return polygon;
}

}  // namespace

FloorBox BoundingBox(const std::vector<FloorPolygon>& polygons) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  FloorBox r{kInf, -kInf, kInf, -kInf};
  for (const FloorPolygon& polygon : polygons) {
    for (const FloorPolygonPoint& p : polygon.points) {
      r.xmin = std::min(r.xmin, p.x);
      r.xmax = std::max(r.xmax, p.x);
      r.ymin = std::min(r.ymin, p.y);
      r.ymax = std::max(r.ymax, p.y);
    }
  }
  if (r.xmin > r.xmax) return {};
  const double span = std::max({r.xmax - r.xmin, r.ymax - r.ymin, 1e-3});
  if (r.xmax - r.xmin < 1e-6 * span) {
    r.xmin -= span / 2.0;
    r.xmax += span / 2.0;
  }
  if (r.ymax - r.ymin < 1e-6 * span) {
    r.ymin -= span / 2.0;
    r.ymax += span / 2.0;
  }
  return r;
}

std::vector<FloorPolygon> BuildFloorPolygons(const LatticeModel& model, const FloorPlan& plan,
                                             const GeometrySizes& sizes) {
  std::vector<FloorPolygon> polygons;
  for (const int kind : kGeometryDrawingOrder) {
    for (const GeometryElement& g : plan.elements) {
      if (g.kind != kind) continue;
      const Element& e = model.latticeElements[static_cast<size_t>(g.element)];
      const Shape shape = ShapeOf(e, sizes);
      const std::uint32_t rgb = Kind(kind).rgb;
      const bool curved = (kind == kBending || kind == kCombined) && std::abs(g.curvature) > kStraightCurvature;
      polygons.push_back(curved ? Sector(e, g, shape.halfWidth, rgb) : Placed(g, shape, rgb));
    }
  }
  return polygons;
}

}  // namespace zan
