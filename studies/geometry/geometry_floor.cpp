/*
 * Lays the lattice out on the floor by carrying a point with position, path length and direction
 * from element to element, along an arc or a straight. Vertices are placed where the curvature
 * changes and at photon beams, with the sign of their element number marking the entry of a bend.
 * Once all signs are final, the bend ends are renamed from the power supplies. The finished plan
 * can then be centred on its marker elements and shifted.
 */
#include "studies/geometry/geometry_floor.h"

#include <cmath>
#include <numbers>

#include "core/text/format.h"

namespace zan {
namespace {

constexpr size_t kGeometryNameLength = 25;

// The sign is turned, so a positive bend angle lowers the floor angle: 0.1 rad over 2 m gives
// -0.05 per metre. Elements without length return 0 before the division.
double Curvature(const Element& e) {
  if (e.length <= 0.0) return 0.0;
  if (e.kind == kBending) return -e.bend.angle / e.length;
  if (e.kind == kCombined) return -e.combined.angle / e.length;
  return 0.0;
}

// `startsWithX` is set from the name given here and is not updated by NameVertices, which uses it
// to exempt vertices from the GE- spelling.
GeometryVertex VertexAt(const FloorPoint& p, double curvature, int element, const std::string& name) {
  GeometryVertex v;
  v.point = p;
  v.curvature = curvature;
  v.element = element;
  v.name = name.substr(0, kGeometryNameLength);
  v.startsWithX = !v.name.empty() && v.name[0] == 'X';
  return v;
}

// Advances the point by one element of length L and curvature b; fills middle and exit.
void Advance(const FloorPoint& entry, double length, double b, FloorPoint& middle, FloorPoint& exit) {
  middle.s = entry.s + length / 2.0;
  exit.s = entry.s + length;
  // The signed radius puts the centre on the proper side for either direction of bending. From the
  // origin at angle 0 with b = 0.1, the centre is (0, 10), and a quarter turn ends at (10, 10).
  // Near-zero curvature takes the straight branch, as 1/b would blow up.
  if (std::abs(b) > kStraightCurvature) {
    const double rho = 1.0 / b;
    const double xc = entry.x - rho * std::sin(entry.angle);
    const double yc = entry.y + rho * std::cos(entry.angle);
    middle.angle = entry.angle + b * length / 2.0;
    middle.x = xc + rho * std::sin(middle.angle);
    middle.y = yc - rho * std::cos(middle.angle);
    exit.angle = middle.angle + b * length / 2.0;
    exit.x = xc + rho * std::sin(exit.angle);
    exit.y = yc - rho * std::cos(exit.angle);
  } else {
    const double c = std::cos(entry.angle), s = std::sin(entry.angle);
    middle.angle = exit.angle = entry.angle;
    middle.x = entry.x + length / 2.0 * c;
    middle.y = entry.y + length / 2.0 * s;
    exit.x = entry.x + length * c;
    exit.y = entry.y + length * s;
  }
}

// Names the vertices of bend ends from the power supplies of the allocation lists, then
// applies the survey's spelling ("_" as "-", "MA-" at the fourth character as "GE-").
void NameVertices(const LatticeModel& model, std::vector<GeometryVertex>& vertices) {
  // An element may be passed several times, with one record per passage. Element 4 with supplies
  // P1 and P2 names its vertices -5, 5, -5, 5 as P1IN, P1EX, P2IN, P2EX; the record advances at
  // the exit. Passages beyond the last record keep the element's name.
  for (size_t e = 0; e < model.latticeElements.size(); ++e) {
    const std::vector<AllocationEntry>& records = model.latticeElements[e].allocation;
    if (records.empty()) continue;
    const int index = static_cast<int>(e);
    size_t record = 0;
    for (GeometryVertex& v : vertices) {
      if (record >= records.size()) break;
      if (v.element == -index - 1) {
        v.name = (records[record].powerSupply + "IN").substr(0, kGeometryNameLength);
      } else if (v.element == index + 1) {
        v.name = (records[record].powerSupply + "EX").substr(0, kGeometryNameLength);
        ++record;
      }
    }
  }
  // Underscores go first, so that "S01MA_B1" becomes "S01MA-B1" and then matches, ending as
  // "S01GE-B1". The length check keeps the comparison inside the name.
  for (GeometryVertex& v : vertices) {
    for (char& c : v.name) {
      if (c == '_') c = '-';
    }
    if (!v.startsWithX && v.name.size() >= 6 && v.name.compare(3, 3, "MA-") == 0) {
      v.name.replace(3, 3, "GE-");
    }
  }
}

}  // namespace

FloorPlan ComputeFloorPlan(const LatticeModel& model, double x0, double y0, double angle0Deg) {
  FloorPlan plan;
  plan.start = {x0, y0, 0.0, angle0Deg * std::numbers::pi / 180.0};
  // Element number 0 belongs to no element, since those count from 1, so the start keeps its name
  // when bend ends are renamed.
  plan.vertices.push_back(VertexAt(plan.start, 0.0, 0, "START"));
  FloorPoint at = plan.start;
  double previousCurvature = 0.0;
  for (int i = 1; i <= model.LatticeCount(); ++i) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(i)];
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    const Element& e = model.latticeElements[static_cast<size_t>(entry.element)];
    GeometryElement g;
    g.element = entry.element;
    g.kind = e.kind;
    g.name = entry.name.substr(0, kGeometryNameLength);
    // Orientation is only recorded; the curvature is taken from the element alone.
    g.inverted = entry.orientation < 0;
    g.curvature = Curvature(e);
    g.entry = at;
    // Element indices in vertices count from 1 so that the sign marks bend entries.
    const int signedIndex = entry.element + 1;
    if (e.kind == kPhotonBeam || std::abs(g.curvature - previousCurvature) > kStraightCurvature) {
      GeometryVertex v = VertexAt(at, g.curvature, signedIndex, g.name);
      // Leaving a bend for a straight, the vertex belongs to the bend just passed. For a bend of
      // index 4 between straights, its opening vertex 5 becomes -5 and this one gets 5. The sign
      // must be set before the push, while the opening vertex is still the last.
      if (std::abs(g.curvature) <= kStraightCurvature && std::abs(previousCurvature) > kStraightCurvature &&
          !plan.elements.empty()) {
        v.element = plan.elements.back().element + 1;
        v.name = plan.elements.back().name;
        v.startsWithX = !v.name.empty() && v.name[0] == 'X';
        plan.vertices.back().element = -std::abs(plan.vertices.back().element);
      }
      plan.vertices.push_back(v);
    }
    Advance(at, e.length, g.curvature, g.middle, g.exit);
    at = g.exit;
    previousCurvature = g.curvature;
    plan.elements.push_back(g);
  }
  plan.end = at;
  // A lattice that ends inside a bend has no following straight to close it, so the exit vertex is
  // added here.
  if (std::abs(previousCurvature) > kStraightCurvature && !plan.elements.empty()) {
    plan.vertices.back().element = -std::abs(plan.vertices.back().element);
    plan.vertices.push_back(VertexAt(at, 0.0, plan.elements.back().element + 1, plan.elements.back().name));
  }
  NameVertices(model, plan.vertices);
  return plan;
}

// Averages the middles of the matching markers, in any letter case: (0, 0) and (4, 2) give (2, 1).
// Only x and y of the result carry meaning; without such a marker there is nothing to centre on.
std::optional<FloorPoint> CenteringPoint(const FloorPlan& plan) {
  FloorPoint sum;
  int count = 0;
  for (const GeometryElement& g : plan.elements) {
    if (g.kind == kMarker && ToUpper(g.name) == "CENTER") {
      sum.x += g.middle.x;
      sum.y += g.middle.y;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  sum.x /= count;
  sum.y /= count;
  return sum;
}

// A pure translation: path lengths, angles and curvatures stay valid. Elements, vertices and both
// ends hold absolute positions, so they have to move together.
void ShiftFloorPlan(FloorPlan& plan, double dx, double dy) {
  const auto shift = [dx, dy](FloorPoint& p) {
    p.x += dx;
    p.y += dy;
  };
  for (GeometryElement& g : plan.elements) {
    shift(g.entry);
    shift(g.middle);
    shift(g.exit);
  }
  for (GeometryVertex& v : plan.vertices) shift(v.point);
  shift(plan.start);
  shift(plan.end);
}

}  // namespace zan
