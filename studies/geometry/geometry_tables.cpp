/*
 * Formats the floor plan, its polygons and a survey of magnets and girders as fixed-width text,
 * and parses the polygon text back. The text builders are separate from the writing, which
 * WriteGeometryTables does for all three tables in turn. The survey works through the listed flags
 * in the plan: girders mark the positions they span, then magnets take what is left, so the flags
 * must be cleared before each survey and the two passes must keep their order.
 */
#include "studies/geometry/geometry_tables.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>

#include "core/files/atomic_file.h"
#include "core/files/text_file.h"
#include "numerics/geometry.h"
#include "optics/output/optics_output.h"

namespace zan {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// x in fixed point with `decimals` decimals, right-aligned in `width` characters; a value that
// rounds to zero is written without a sign.
std::string Fixed(double x, int width, int decimals) {
  // The limit is half a unit of the last decimal: with three decimals, -0.0004 is below 0.0005 and
  // gives 0.000, not -0.000.
  if (std::abs(x) < 0.5 * std::pow(10.0, -decimals)) x = 0.0;
  char buffer[512];  // the longest double in fixed point has 309 integer digits
  // The result's error code needs no test: sign, 309 digits, point and the at most nine decimals
  // asked for in this code fit into 512 characters. Unlike a stream, to_chars ignores the locale.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  // Only pads. A number longer than the width keeps all its digits and pushes the rest of the line
  // to the right.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Rule(int dashes) { return "#" + std::string(static_cast<size_t>(dashes), '-') + "\n"; }

// The colour as the table stores it: 65536 blue + 256 green + red.
long long StoredColour(std::uint32_t rgb) {
  // Swaps the outer two bytes and keeps the middle one: 0xFF8000 becomes 0x0080FF, stored as
  // 33023.
  return static_cast<long long>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}

// The same swap undoes itself, so this reverses StoredColour; bits above the lower 24 are dropped
// first.
std::uint32_t ColourOfStored(long long bgr) {
  const auto v = static_cast<std::uint32_t>(bgr & 0xFFFFFF);
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// The names the survey gives the occurrences of one element: its power supplies in turn, then
// the element name.
class NameWalk {
 public:
  explicit NameWalk(const Element& e) : element_(e) {}
  std::string Next() {
    if (next_ < element_.allocation.size()) return element_.allocation[next_++].powerSupply;
    return element_.name;
  }

 private:
  // Held by reference, so the element must outlive the walk and its allocation list must not
  // change meanwhile.
  const Element& element_;
  size_t next_ = 0;
};

std::string SurveyLine(const std::string& head, const FloorPoint& p1, const FloorPoint& p2) {
  const double turn = p2.angle - p1.angle;
  // Without a usable bend the vertex is put halfway along the path: from s = 1.0 m to 1.5 m both
  // distances are 250 mm.
  double toVertex = (p2.s - p1.s) / 2.0, fromVertex = toVertex;
  if (std::abs(turn) > 1e-6) {
    // The vertex is where the entry and exit directions cross. Nearly parallel lines have no
    // well-defined crossing, hence the limit on the turn above.
    const LineLineIntersection pv = LineLine(p1.x, p1.y, p1.angle, p2.x, p2.y, p2.angle);
    if (pv.found) {
      toVertex = pv.distance1;
      // The vertex lies behind p2 as seen along the exit direction, so the distance changes sign
      // to be listed as positive.
      fromVertex = -pv.distance2;
    }
  }
  return head + Fixed(500.0 * (p1.s + p2.s), 12, 3) + Fixed(1000.0 * (p2.s - p1.s), 12, 3) +
         Fixed(turn * kDegrees, 12, 6) + Fixed(1000.0 * toVertex, 12, 3) + Fixed(1000.0 * fromVertex, 12, 3) +
         "  " + Fixed(1000.0 * p1.x, 12, 3) + Fixed(1000.0 * p1.y, 12, 3) + Fixed(1000.0 * p2.x, 12, 3) +
         Fixed(1000.0 * p2.y, 12, 3) + "\n";
}

// Girders of type 3, paired occurrence by occurrence: from the first one's entry to the
// second one's exit; the positions between are covered.
void GirderLines(const LatticeModel& model, FloorPlan& plan, std::string& text) {
  for (size_t e = 0; e < model.latticeElements.size(); ++e) {
    const Element& element = model.latticeElements[e];
    if (element.kind != kGirder || element.girder.type != 3) continue;
    NameWalk names(element);
    // The index one past the end means that no girder is open. Occurrences 1 and 2 form a pair,
    // then 3 and 4; a last one without a partner gives no line and covers nothing.
    size_t open = plan.elements.size();
    for (size_t i = 0; i < plan.elements.size(); ++i) {
      if (plan.elements[i].element != static_cast<int>(e)) continue;
      if (open == plan.elements.size()) {
        open = i;
        continue;
      }
      // Both girder positions are marked along with everything between them, which keeps those
      // magnets out of MagnetLines. The pair uses up one name.
      for (size_t k = open; k <= i; ++k) plan.elements[k].listed = true;
      text += SurveyLine("[] " + Padded(names.Next(), 16), plan.elements[open].entry, plan.elements[i].exit);
      open = plan.elements.size();
    }
  }
}

// The order here is the order of the magnet lines in the survey; within a kind they follow the
// element definitions, then the path.
constexpr std::array<int, 12> kSurveyKinds{kQuadrupole, kBending,   kSextupole, kSolenoid,
                                           kUndulator,  kSeptum,    kKicker,    kCombined,
                                           kMultipole,  kMonitor,   kHCorrector, kVCorrector};

void MagnetLines(const LatticeModel& model, FloorPlan& plan, std::string& text) {
  for (const int kind : kSurveyKinds) {
    for (size_t e = 0; e < model.latticeElements.size(); ++e) {
      const Element& element = model.latticeElements[e];
      if (element.kind != kind) continue;
      NameWalk names(element);
      for (size_t i = 0; i < plan.elements.size(); ++i) {
        GeometryElement& first = plan.elements[i];
        if (first.element != static_cast<int>(e) || first.listed) continue;
        size_t last = i;
        // Neighbouring positions of the same element that touch within 1e-6 m are pieces of one
        // magnet. They share one line and one name, so a quadrupole placed as two adjoining halves
        // is listed once with its full length.
        while (last + 1 < plan.elements.size() && plan.elements[last + 1].element == static_cast<int>(e) &&
               !plan.elements[last + 1].listed &&
               std::abs(plan.elements[last + 1].entry.s - plan.elements[last].exit.s) <= 1e-6) {
          ++last;
        }
        for (size_t k = i; k <= last; ++k) plan.elements[k].listed = true;
        text += SurveyLine(std::string(Kind(kind).shortCode) + " " + Padded(names.Next(), 16), first.entry,
                           plan.elements[last].exit);
        i = last;
      }
    }
  }
}

bool WriteTable(const std::string& path, const std::string& text, std::vector<std::string>& written,
                MessageLog& log) {
  if (!WriteFileAtomically(path, text)) {
    log.Log(0, "could not write " + path);
    return false;
  }
  written.push_back(path);
  return true;
}

}  // namespace

std::string PositionTableText(const FloorPlan& plan) {
  std::string text = "# Table of elements and orbit coordinates\n";
  text +=
      "#  Name                  X0[mm]      Y0[mm]      S0[mm]     W0[deg]         X1[mm]      Y1[mm]      "
      "S1[mm]     W1[deg]      1/R[1/m]\n";
  text += Rule(131);
  for (const GeometryElement& g : plan.elements) {
    text += std::string(Kind(g.kind).shortCode) + " " + Padded(g.name, 16) + Fixed(g.entry.x, 12, 6) +
            Fixed(g.entry.y, 12, 6) + Fixed(g.entry.s, 12, 6) + Fixed(g.entry.angle * kDegrees, 12, 6) + "   " +
            Fixed(g.exit.x, 12, 6) + Fixed(g.exit.y, 12, 6) + Fixed(g.exit.s, 12, 6) +
            Fixed(g.exit.angle * kDegrees, 12, 6) + "  " + Fixed(g.curvature, 12, 9) + "\n";
  }
  return text;
}

std::string PolygonTableText(const std::vector<FloorPolygon>& polygons) {
  std::string text = "# Table of polygons\n";
  // Running index of the polygon's first point over the whole table: polygons of 4 and 8 points
  // get 0 and 4, and the next one 12.
  size_t first = 0;
  for (const FloorPolygon& polygon : polygons) {
    text += std::to_string(first) + " " + std::to_string(polygon.points.size()) + " " +
            std::to_string(StoredColour(polygon.rgb)) + "\n";
    for (const FloorPolygonPoint& p : polygon.points) text += Fixed(p.x, 12, 6) + Fixed(p.y, 12, 6) + "\n";
    first += polygon.points.size();
  }
  return text;
}

std::optional<std::vector<FloorPolygon>> ParsePolygonTable(const std::vector<std::string>& lines) {
  std::vector<FloorPolygon> polygons;
  size_t i = 1;
  while (i < lines.size()) {
    std::istringstream head(lines[i++]);
    // The classic locale keeps the decimal point and plain digits whatever the program's global
    // locale is.
    head.imbue(std::locale::classic());
    long long first = 0, count = 0, colour = 0;
    // Any line between polygons that does not begin with an integer is passed over here. The value
    // itself is not used, since the points simply follow their heading.
    if (!(head >> first)) continue;  // a blank line
    // The count is checked against the lines left, so the loop below cannot run past the end of
    // the table.
    if (!(head >> count >> colour) || count < 0 || static_cast<size_t>(count) > lines.size() - i) {
      return std::nullopt;
    }
    FloorPolygon polygon;
    polygon.rgb = ColourOfStored(colour);
    for (long long k = 0; k < count; ++k) {
      std::istringstream point(lines[i++]);
      point.imbue(std::locale::classic());
      FloorPolygonPoint p;
      if (!(point >> p.x >> p.y) || !std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      polygon.points.push_back(p);
    }
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

std::optional<std::vector<FloorPolygon>> ReadPolygonTable(const std::filesystem::path& path) {
  const std::optional<std::vector<std::string>> lines = ReadTextLines(path);
  if (!lines) return std::nullopt;
  return ParsePolygonTable(*lines);
}

std::string SurveyListText(const LatticeModel& model, FloorPlan& plan) {
  std::string text = "#Holy List\n";
  text += "#C     Name          MidPos[mm]  ArcLen[mm]    Angle[\xB0]    P1PV[mm]    PVP2[mm]\t"
          "       X1[mm]      Y1[mm]      X2[mm]      Y2[mm]\n";
  text += Rule(128);
  // Girders come first because MagnetLines skips the positions they have marked as listed.
  GirderLines(model, plan, text);
  MagnetLines(model, plan, text);
  text += Rule(128);
  return text;
}

std::vector<std::string> WriteGeometryTables(const LatticeModel& model, FloorPlan& plan,
                                             const std::vector<FloorPolygon>& polygons,
                                             const std::string& directory, MessageLog& log) {
  const std::string base = OpticsOutputBase(model, directory);
  std::vector<std::string> written;
  WriteTable(base + "_pos.txt", PositionTableText(plan), written, log);
  WriteTable(base + "_geo.txt", PolygonTableText(polygons), written, log);
  // Flags left from an earlier survey would make MagnetLines drop those magnets from the new list.
  for (GeometryElement& g : plan.elements) g.listed = false;
  WriteTable(base + "_holy.txt", SurveyListText(model, plan), written, log);
  return written;
}

}  // namespace zan
