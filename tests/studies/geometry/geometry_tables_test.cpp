// Polygons of the floor plan and the three geometry tables: shapes against their closed forms,
// the table layout, reading the polygon table back, and the survey list of a bend (tangent
// lengths rho tan(phi/2)).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"
#include "studies/geometry/geometry_tables.h"

namespace zan {
namespace {

constexpr double kPi = std::numbers::pi;

LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  return model;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double Distance(const FloorPolygonPoint& a, const FloorPolygonPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(GeometryPolygons, ShapesAndDrawingOrder) {
  const LatticeModel model = Read(
      "D: Drift, L = 1; Q: Quadrupole, L = 0.4, K = 1; M: Marker; MO: Monitor; HC: H-Corrector;"
      "L1: Q, D, M, MO, HC;");
  const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 90.0);
  const GeometrySizes sizes;
  const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, sizes);
  ASSERT_EQ(polygons.size(), 5u);
  // Drift first, then the quadrupole, corrector, monitor and marker.
  const std::uint32_t colours[] = {Kind(kDrift).rgb, Kind(kQuadrupole).rgb, Kind(kHCorrector).rgb,
                                   Kind(kMonitor).rgb, Kind(kMarker).rgb};
  for (size_t i = 0; i < polygons.size(); ++i) EXPECT_EQ(polygons[i].rgb, colours[i]) << i;
  // The quadrupole along +Y from 0 to 0.4: a rectangle 0.7 wide.
  const std::vector<FloorPolygonPoint> quad = {{0.35, 0.0}, {-0.35, 0.0}, {-0.35, 0.4}, {0.35, 0.4}};
  ASSERT_EQ(polygons[1].points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_LT(Distance(polygons[1].points[i], quad[i]), 1e-12) << i;
  // A marker without length is drawn with the marker length, 0.1 m wide on each side.
  const FloorPolygon& marker = polygons[4];
  EXPECT_NEAR(Distance(marker.points[0], marker.points[1]), 0.2, 1e-12);
  EXPECT_NEAR(Distance(marker.points[1], marker.points[2]), sizes.markerLength, 1e-12);
  EXPECT_EQ(polygons[3].points.size(), 8u);  // the monitor's star
}

// A sector bend without edge angles: the end faces are radial, the corners hw from the
// nominal points. With edges of half the bending angle each the faces are parallel.
TEST(GeometryPolygons, BendSectorsAndPoleFaces) {
  const double phi = 30.0 * kPi / 180.0, length = 2.0, hw = 0.25;
  for (const bool rectangular : {false, true}) {
    const std::string edges = rectangular ? ", T1 = 15, T2 = 15" : "";
    const LatticeModel model = Read("B: Bending, L = 2, T = 30" + edges + "; L1: B;");
    const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
    const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, GeometrySizes{});
    ASSERT_EQ(polygons.size(), 1u);
    const std::vector<FloorPolygonPoint>& p = polygons[0].points;
    const size_t n = static_cast<size_t>(phi / 0.01) + 1;
    ASSERT_EQ(p.size(), 2 * (n + 1));
    const FloorPolygonPoint inA = p.front(), inB = p.back(), outA = p[n], outB = p[n + 1];
    const double entryFace = std::atan2(inB.y - inA.y, inB.x - inA.x);
    const double exitFace = std::atan2(outB.y - outA.y, outB.x - outA.x);
    if (rectangular) {
      EXPECT_NEAR(std::sin(entryFace - exitFace), 0.0, 1e-12);
    } else {
      EXPECT_NEAR(std::cos(entryFace), 0.0, 1e-12);  // perpendicular to the start direction
      EXPECT_LT(Distance(inA, {0.0, hw}), 1e-12);
      EXPECT_LT(Distance(inB, {0.0, -hw}), 1e-12);
      // Every point lies on one of the two arcs about the centre (0, -rho).
      const double rho = length / phi;
      for (const FloorPolygonPoint& q : p) {
        const double r = std::hypot(q.x, q.y + rho);
        EXPECT_NEAR(std::min(std::abs(r - rho - hw), std::abs(r - rho + hw)), 0.0, 1e-12);
      }
    }
  }
}

TEST(GeometryTables, PositionTableLayout) {
  const LatticeModel model = Read("D: Drift, L = 1.5; B: Bending, L = 1, T = 10; L1: D, B;");
  const std::vector<std::string> lines = Lines(PositionTableText(ComputeFloorPlan(model, 0.0, 0.0, 0.0)));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "# Table of elements and orbit coordinates");
  EXPECT_EQ(lines[1],
            "#  Name                  X0[mm]      Y0[mm]      S0[mm]     W0[deg]         X1[mm]      Y1[mm]"
            "      S1[mm]     W1[deg]      1/R[1/m]");
  EXPECT_EQ(lines[2], "#" + std::string(131, '-'));
  EXPECT_EQ(lines[3],
            "DR D                   0.000000    0.000000    0.000000    0.000000       1.500000    0.000000"
            "    1.500000    0.000000   0.000000000");
  const double phi = 10.0 * kPi / 180.0, rho = 1.0 / phi;
  char expected[256];
  std::snprintf(expected, sizeof expected, "BE B               %12.6f%12.6f%12.6f%12.6f   %12.6f%12.6f%12.6f%12.6f  %12.9f",
                1.5, 0.0, 1.5, 0.0, 1.5 + rho * std::sin(phi), -rho * (1.0 - std::cos(phi)), 2.5, -10.0, -phi);
  EXPECT_EQ(lines[4], expected);
}

TEST(GeometryTables, PolygonTableReadsBackIdentically) {
  const LatticeModel model = Read(
      "D: Drift, L = 1; Q: Quadrupole, L = 0.4, K = 1; B: Bending, L = 1, T = 20, T1 = 5; MO: Monitor;"
      "L1: D, Q, D, B, MO, D, B, Q;");
  const FloorPlan plan = ComputeFloorPlan(model, 1.0, -2.0, 12.0);
  const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, GeometrySizes{});
  const std::string text = PolygonTableText(polygons);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines[0], "# Table of polygons");
  // The drift is drawn first: its colour 0x999999 is the same in either byte order.
  EXPECT_EQ(lines[1], "0 4 10066329");
  const std::optional<std::vector<FloorPolygon>> back = ParsePolygonTable(lines);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    EXPECT_EQ((*back)[i].rgb, polygons[i].rgb);
    ASSERT_EQ((*back)[i].points.size(), polygons[i].points.size());
    for (size_t k = 0; k < polygons[i].points.size(); ++k) {
      EXPECT_LE(Distance((*back)[i].points[k], polygons[i].points[k]), 1e-6);
    }
  }
  // Read back and written again, the table is the same text: identical polygons.
  EXPECT_EQ(PolygonTableText(*back), text);
  // Blue is stored in the high byte.
  const std::vector<FloorPolygon> blue = {{{{0.0, 0.0}}, 0x0000FF}};
  EXPECT_EQ(Lines(PolygonTableText(blue))[1], "0 1 16711680");
  EXPECT_EQ((*ParsePolygonTable(Lines(PolygonTableText(blue))))[0].rgb, 0x0000FFu);
}

TEST(GeometryTables, DamagedPolygonTablesAreRefused) {
  EXPECT_FALSE(ParsePolygonTable({"# Table of polygons", "0 3 255", "1.0 2.0"}));
  EXPECT_FALSE(ParsePolygonTable({"# Table of polygons", "0 1 255", "1.0 x"}));
  EXPECT_FALSE(ParsePolygonTable({"# Table of polygons", "0 -1 255"}));
  EXPECT_FALSE(ParsePolygonTable({"# Table of polygons", "0 99999999999999 255"}));
  EXPECT_TRUE(ParsePolygonTable({"# Table of polygons", "", "0 0 255"}));
  EXPECT_FALSE(ReadPolygonTable("/nonexistent/zan_geo.txt"));
}

// A sector bend's tangent lines meet rho tan(phi/2) from either end; two touching occurrences
// of a quadrupole are one magnet.
TEST(GeometryTables, SurveyListOfBendsAndMagnets) {
  LatticeModel model = Read(
      "D: Drift, L = 1; Q: Quadrupole, L = 0.25, K = 1; B: Bending, L = 2, T = 20; L1: D, Q, Q, D, B, D, Q;");
  FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
  const std::vector<std::string> lines = Lines(SurveyListText(model, plan));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "#Holy List");
  EXPECT_EQ(lines[1],
            "#C     Name          MidPos[mm]  ArcLen[mm]    Angle[\xB0]    P1PV[mm]    PVP2[mm]\t       X1[mm]"
            "      Y1[mm]      X2[mm]      Y2[mm]");
  EXPECT_EQ(lines[2], "#" + std::string(128, '-'));
  EXPECT_EQ(lines[6], lines[2]);
  EXPECT_EQ(lines[3].substr(0, 19 + 24), "QU Q                   1250.000     500.000");
  EXPECT_EQ(lines[4].substr(0, 19 + 24), "QU Q                   5625.000     250.000");
  const double phi = 20.0 * kPi / 180.0, rho = 2.0 / phi, tangent = 1000.0 * rho * std::tan(phi / 2.0);
  std::istringstream bend(lines[5].substr(19));
  double mid = 0, arc = 0, angle = 0, p1pv = 0, pvp2 = 0;
  bend >> mid >> arc >> angle >> p1pv >> pvp2;
  EXPECT_EQ(lines[5].substr(0, 19), "BE B               ");
  EXPECT_NEAR(mid, 3500.0, 1e-3);
  EXPECT_NEAR(arc, 2000.0, 1e-3);
  EXPECT_NEAR(angle, -20.0, 1e-6);
  EXPECT_NEAR(p1pv, tangent, 1e-3);
  EXPECT_NEAR(pvp2, tangent, 1e-3);
}

// Absurd input neither hangs nor exhausts memory: a bend of a million degrees has a bounded
// polygon, and huge coordinates are written in full.
TEST(GeometryTables, AbsurdAnglesAndCoordinates) {
  const LatticeModel model = Read("B: Bending, L = 1, T = 1000000; L1: B;");
  const FloorPlan plan = ComputeFloorPlan(model, 1e300, 0.0, 0.0);
  const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, GeometrySizes{});
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_LE(polygons[0].points.size(), 2u * 10002u);
  const std::vector<std::string> lines = Lines(PositionTableText(plan));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_GT(lines[3].size(), 300u);
  EXPECT_EQ(lines[3].find('\0'), std::string::npos);
}

}  // namespace
}  // namespace zan
