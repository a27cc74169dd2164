// Floor coordinates against closed forms: straight lines, a single sector bend (circle chord),
// and the closure of every shared ring lattice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "core/files/lattice_reader.h"
#include "studies/geometry/geometry_floor.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  return model;
}

TEST(GeometryFloor, StraightLineCoordinatesEqualS) {
  const LatticeModel model = Read(
      "D: Drift, L = 1.5; Q: Quadrupole, L = 0.3, K = 1.2; M: Marker; S: Sextupole, L = 0.2, K = 3;"
      "L1: D, Q, M, D, S, D;");
  const FloorPlan plan = ComputeFloorPlan(model, 2.0, -1.0, 0.0);
  ASSERT_EQ(plan.elements.size(), 6u);
  for (const GeometryElement& g : plan.elements) {
    for (const FloorPoint& p : {g.entry, g.middle, g.exit}) {
      EXPECT_NEAR(p.x, 2.0 + p.s, 1e-12) << g.name;
      EXPECT_DOUBLE_EQ(p.y, -1.0);
      EXPECT_DOUBLE_EQ(p.angle, 0.0);
    }
  }
  EXPECT_NEAR(plan.end.s, 5.0, 1e-12);
  ASSERT_EQ(plan.vertices.size(), 1u);
  EXPECT_EQ(plan.vertices[0].name, "START");
}

TEST(GeometryFloor, StraightLineAtAnAngle) {
  const LatticeModel model = Read("D: Drift, L = 2; L1: D, D;");
  const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 30.0);
  EXPECT_NEAR(plan.end.x, 4.0 * std::cos(kPi / 6.0), 1e-12);
  EXPECT_NEAR(plan.end.y, 4.0 * std::sin(kPi / 6.0), 1e-12);
}

// A sector bend of angle phi and length L turns clockwise for phi > 0: the exit lies on the
// chord of length 2 rho sin(phi/2) at phi/2 below the entry direction, the middle at the
// sagitta rho (1 - cos(phi/2)) ... measured from the chord's middle.
struct BendCase {
  double length, angleDeg, startDeg;
};
class GeometryBend : public ::testing::TestWithParam<BendCase> {};

TEST_P(GeometryBend, ExitOnTheCircleChord) {
  const BendCase c = GetParam();
  const LatticeModel model = Read("B: Bending, L = " + std::to_string(c.length) +
                                  ", T = " + std::to_string(c.angleDeg) + "; L1: B;");
  const FloorPlan plan = ComputeFloorPlan(model, 1.0, 2.0, c.startDeg);
  ASSERT_EQ(plan.elements.size(), 1u);
  const GeometryElement& g = plan.elements[0];
  const double phi = c.angleDeg * kPi / 180.0, theta0 = c.startDeg * kPi / 180.0;
  const double rho = c.length / std::abs(phi);
  const double chord = 2.0 * rho * std::sin(std::abs(phi) / 2.0);
  const double chordAngle = theta0 - phi / 2.0;
  // The centre-of-circle form loses digits for huge radii: rounding of rho times 1e-16.
  const double tolerance = 1e-15 * std::max(1.0, rho);
  EXPECT_NEAR(g.exit.x, 1.0 + chord * std::cos(chordAngle), tolerance);
  EXPECT_NEAR(g.exit.y, 2.0 + chord * std::sin(chordAngle), tolerance);
  EXPECT_NEAR(g.exit.angle, theta0 - phi, 1e-14);
  EXPECT_NEAR(g.exit.s, c.length, 1e-14);
  EXPECT_NEAR(g.curvature, -phi / c.length, 1e-14);
  // The middle point sits at the sagitta from the middle of the chord, on the outside.
  const double mx = 1.0 + 0.5 * chord * std::cos(chordAngle), my = 2.0 + 0.5 * chord * std::sin(chordAngle);
  EXPECT_NEAR(std::hypot(g.middle.x - mx, g.middle.y - my), rho * (1.0 - std::cos(phi / 2.0)), tolerance);
  // Clockwise for a positive angle: the middle lies to the left of the chord seen along it.
  const double cross = std::cos(chordAngle) * (g.middle.y - my) - std::sin(chordAngle) * (g.middle.x - mx);
  EXPECT_GT(cross * phi, 0.0);
  // The bend's entry vertex carries -index, a closing vertex at its exit +index.
  ASSERT_EQ(plan.vertices.size(), 3u);
  EXPECT_EQ(plan.vertices[1].element, -1);
  EXPECT_EQ(plan.vertices[2].element, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryBend,
                         ::testing::Values(BendCase{2.0, 18.0, 0.0}, BendCase{1.0, -7.5, 45.0},
                                           BendCase{0.5, 90.0, -120.0}, BendCase{3.0, 1e-3, 10.0}));

TEST(GeometryFloor, VerticesNamedAtCurvatureChanges) {
  const LatticeModel model = Read(
      "D: Drift, L = 1; B: Bending, L = 1, T = 10; XB1: PhotonBeam; L1: D, B, D, XB1, D, B;");
  const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
  // START, both ends of each bend (entry -index, exit +index, indices from 1), the photon beam.
  ASSERT_EQ(plan.vertices.size(), 6u);
  const int elements[] = {0, -2, 2, 3, -2, 2};
  const double s[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
  for (size_t i = 0; i < plan.vertices.size(); ++i) {
    EXPECT_EQ(plan.vertices[i].element, elements[i]) << i;
    EXPECT_NEAR(plan.vertices[i].point.s, s[i], 1e-12) << i;
  }
  EXPECT_EQ(plan.vertices[2].name, "B");
  EXPECT_EQ(plan.vertices[3].name, "XB1");
  EXPECT_TRUE(plan.vertices[3].startsWithX);
  EXPECT_FALSE(plan.vertices[2].startsWithX);
  EXPECT_NEAR(plan.vertices[3].curvature, 0.0, 0.0);
}

TEST(GeometryFloor, CenteringMarkersGiveTheMachineCentre) {
  const LatticeModel model = Read("D: Drift, L = 2; CENTER: Marker; L1: D, CENTER, D, D, CENTER;");
  FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
  const std::optional<FloorPoint> centre = CenteringPoint(plan);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 4.0, 1e-12);
  ShiftFloorPlan(plan, -centre->x, -centre->y);
  EXPECT_NEAR(plan.start.x, -4.0, 1e-12);
  EXPECT_NEAR(plan.end.x, 2.0, 1e-12);
  EXPECT_FALSE(CenteringPoint(ComputeFloorPlan(Read("D: Drift, L = 1; L1: D;"), 0, 0, 0)));
}

// The ring of NPER periods, built by repeating the floor transformation of one period, ends
// where it started, turned by exactly the sum of its bending angles, which is one full turn
// within the precision of the angles in the files (the dba file's bends give 360 + 1.2e-9 deg).
TEST(GeometryFloor, SharedRingsClose) {
  const fs::path dir = fs::path(ZAN_SHARED_DIR) / "lattices";
  if (!fs::exists(dir)) GTEST_SKIP() << "no shared lattices at " << dir;
  int rings = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(dir)) {
    LatticeModel model;
    MessageLog log;
    ASSERT_TRUE(ReadLatticeFile(file.path(), model, log)) << file.path();
    const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
    const int periods = std::max(1, model.glob.periods);
    const double turn = plan.end.angle - plan.start.angle;
    if (std::abs(std::abs(turn * periods) - 2.0 * kPi) > 1e-6) continue;  // a transfer line
    ++rings;
    double bent = 0.0;
    for (int i = 1; i <= model.LatticeCount(); ++i) {
      const Element& e = model.latticeElements[static_cast<size_t>(model.lattice[static_cast<size_t>(i)].element)];
      bent += e.kind == kBending ? e.bend.angle : e.kind == kCombined ? e.combined.angle : 0.0;
    }
    EXPECT_NEAR(turn, -bent, 1e-12 * std::max(1.0, std::abs(bent))) << file.path();
    double x = 0.0, y = 0.0, angle = 0.0;
    for (int p = 0; p < periods; ++p) {
      x += plan.end.x * std::cos(angle) - plan.end.y * std::sin(angle);
      y += plan.end.x * std::sin(angle) + plan.end.y * std::cos(angle);
      angle += turn;
    }
    const double circumference = plan.end.s * periods;
    EXPECT_LT(std::hypot(x, y), 1e-6 * circumference) << file.path();
    EXPECT_NEAR(std::abs(angle) * 180.0 / kPi, 360.0, 1e-6) << file.path();
  }
  EXPECT_GE(rings, 4);
}

}  // namespace
}  // namespace zan
