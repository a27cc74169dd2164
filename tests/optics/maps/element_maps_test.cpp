// Element maps: symplecticity over every kind, consistency of the accumulated matrix with the
// orbit map, closed-form matrices, and the special behaviour of each kind.
#include "optics/maps/element_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "optics/maps/apply_element.h"
#include "optics/maps/undulator_poles.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;
constexpr double kPi = std::numbers::pi;
constexpr int kAllFlags = kPropagateOptics | kPropagateChromaticity |
                          kPropagateRadiationIntegrals | kPropagatePathLength | kPropagateOrbit;

// A state at the lattice start with the given orbit, Twiss beta = 10 m, alpha = 0.5 and some
// dispersion, kicks and kickers switched on.
OpticsState StartState(const Vector5& orbit) {
  OpticsState st;
  st.nonlinearKicks = true;
  st.kickerOn = true;
  st.startTwiss = st.twiss = st.exitTwiss = MakeTwissMatrix(10.0, 0.5, 5.0, -0.3);
  st.startDispersion = st.dispersion = st.exitDispersion = Vector5{{0.4, 0.05, 0.0, 0.0, 1.0}};
  st.orbitIn = st.orbitOut = orbit;
  return st;
}

struct MapCase {
  std::string name;
  Element element;
  int orientation = 1;
  Misalignment misalignment;
};

MapCase Case(std::string name, Element element, int orientation = 1, Misalignment mis = {}) {
  return {std::move(name), std::move(element), orientation, mis};
}

std::vector<MapCase> AllKinds() {
  using namespace test;
  Element rect = Bend("RECT", 1.2, 0.3, 0.0, 0.15, 0.15);
  rect.bend.gap = 0.03;
  rect.bend.k1in = 0.5;
  rect.bend.k1ex = 0.4;
  rect.bend.k2in = 0.2;
  Element combined = Combined("CO", 0.9, 0.2, -0.8, 5.0, 4);
  combined.combined.edge1 = 0.05;
  combined.combined.edge2 = 0.08;
  combined.combined.gap = 0.02;
  combined.combined.k1in = 0.5;
  return {
      Case("Drift", Drift("D", 1.5)),
      Case("QuadrupoleFocusing", Quadrupole("QF", 0.4, 1.7), 1, {1e-4, -2e-4, 1e-3}),
      Case("QuadrupoleDefocusing", Quadrupole("QD", 0.4, -1.3)),
      Case("SectorBend", Bend("B", 2.0, 0.2)),
      Case("RectangularBendWithFringe", rect, 1, {2e-4, 1e-4, 2e-3}),
      Case("ReversedBend", rect, -1),
      Case("GradientBend", Bend("BG", 1.0, 0.1, -1.2, 0.02, -0.03)),
      Case("DefocusingBendBelowWeakFocusing", Bend("BD", 1.0, 0.05, -0.5)),
      Case("Sextupole", Sextupole("S", 0.3, 40.0, 4), 1, {3e-4, 1e-4, 0.0}),
      Case("ThinSextupole", Sextupole("ST", 0.0, 12.0)),
      Case("Solenoid", Solenoid("SO", 0.8, 0.6)),
      Case("Combined", combined),
      Case("ReversedCombined", combined, -1),
      Case("Octupole", Multipole("O", 4, 300.0)),
      Case("MultipoleDipole", Multipole("MD", 1, 1e-3)),
      Case("KickerWithProfile", Kicker("K", 0.5, 2e-3, 0.02, 1e-6, 3)),
      Case("Undulator", Undulator("U", 0.4, 0.05, 1.2, 0.01)),
      Case("HCorrector", HCorrector("CH", 1e-4)),
      Case("VCorrector", VCorrector("CV", -2e-4)),
  };
}

class EveryKind : public ::testing::TestWithParam<MapCase> {};

// Transfer maps of magnets are symplectic: each uncoupled block has determinant 1, and the
// full coupled product satisfies C^T J C = J on the transverse 4x4.
TEST_P(EveryKind, IsSymplectic) {
  const MapCase& c = GetParam();
  LineBuilder b;
  b.Place(c.element, c.orientation);
  LatticeModel& model = b.Model();
  model.lattice[1].dx = c.misalignment.dx;
  model.lattice[1].dy = c.misalignment.dy;
  model.lattice[1].roll = c.misalignment.roll;
  OpticsState st = StartState(Vector5{{1e-3, 2e-4, -5e-4, 1e-4, 1e-3}});
  ApplyElement(st, model, 1, kAllFlags, 1e-3);

  // Matrix entries are O(1..10); rounding of a few products stays below 1e-13.
  constexpr double kTol = 1e-13;
  const Matrix5& m = st.accumulatedMatrix;
  EXPECT_NEAR(m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0), 1.0, kTol);
  EXPECT_NEAR(m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2), 1.0, kTol);
  const Matrix5& cm = st.coupledTransferMatrix;
  // (C^T J C)_ij with J = diag of [[0, 1], [-1, 0]] blocks.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; k += 2) sum += cm(k, i) * cm(k + 1, j) - cm(k + 1, i) * cm(k, j);
      const double expected = (i % 2 == 0 && j == i + 1) ? 1.0 : (i % 2 == 1 && j == i - 1) ? -1.0 : 0.0;
      EXPECT_NEAR(sum, expected, kTol) << i << "," << j;
    }
  }
  EXPECT_TRUE(std::isfinite(st.rad.i5) && std::isfinite(st.chromX) && std::isfinite(st.pathLength));
}

INSTANTIATE_TEST_SUITE_P(Maps, EveryKind, ::testing::ValuesIn(AllKinds()),
                         [](const auto& info) { return info.param.name; });

// The orbit after the element as a function of the entry orbit and the momentum deviation.
Vector5 OrbitMap(const LatticeModel& model, Vector5 orbit, int flags) {
  OpticsState st = StartState(orbit);
  ApplyElement(st, model, 1, flags, orbit[4]);
  return st.orbitOut;
}

// The accumulated matrix is the Jacobian of the orbit map: columns 0..3 at an orbit offset
// horizontally (which exercises the linearised kicks; y = 0 keeps the nonlinear kicks free of
// the cross-plane terms the uncoupled optics leaves out) and column 4 on axis.
void ExpectMatrixIsJacobian(const MapCase& c, bool withDispersionColumn) {
  LineBuilder b;
  b.Place(c.element, c.orientation);
  const LatticeModel& model = b.Model();
  const Vector5 offset{{2e-3, 3e-4, 0.0, 0.0, 0.0}};
  const Vector5 onAxis{{0.0, 0.0, 0.0, 0.0, 0.0}};
  // Central differences with step 1e-7: truncation ~1e-14 x third derivatives (sextupole:
  // 40 1/m3), rounding ~1e-16 / 1e-7 = 1e-9; the tolerance leaves a factor 10 to that.
  constexpr double kStep = 1e-7, kTol = 1e-8;
  const int flags = kPropagateOptics | kPropagateOrbit;
  for (int col = 0; col < 5; ++col) {
    if (col == 4 && !withDispersionColumn) continue;
    const Vector5& base = col == 4 ? onAxis : offset;
    OpticsState st = StartState(base);
    ApplyElement(st, model, 1, flags, base[4]);
    Vector5 plus = base, minus = base;
    plus[col] += kStep;
    minus[col] -= kStep;
    const Vector5 up = OrbitMap(model, plus, flags), down = OrbitMap(model, minus, flags);
    for (int row = 0; row < 4; ++row) {
      const bool sameBlock = (row < 2) == (col < 2) || col == 4;
      if (!sameBlock || (col == 4 && row >= 2)) continue;
      EXPECT_NEAR(st.accumulatedMatrix(row, col), (up[row] - down[row]) / (2 * kStep), kTol)
          << c.name << " M(" << row << "," << col << ")";
    }
  }
}

TEST(ElementMaps, AccumulatedMatrixIsTheJacobianOfTheOrbitMap) {
  for (const MapCase& c : AllKinds()) {
    // The kicker's gradient has its divergence-free vertical partner, which the orbit map of
    // a purely horizontal kick does not show; its pulse amplitude has no chromatic term.
    if (c.name == "KickerWithProfile") continue;
    ExpectMatrixIsJacobian(c, true);
  }
}

// ---- Closed-form matrices ----

Matrix5 SingleElementMatrix(const Element& e, double dpp, int orientation = 1) {
  LineBuilder b;
  b.Place(e, orientation);
  OpticsState st = StartState(Vector5{{0, 0, 0, 0, dpp}});
  ApplyElement(st, b.Model(), 1, kPropagateOptics, dpp);
  return st.accumulatedMatrix;
}

TEST(ElementMaps, QuadrupoleScalesItsStrengthWithMomentum) {
  const double k = 2.0, l = 0.5, dpp = 0.01;
  const Matrix5 m = SingleElementMatrix(test::Quadrupole("Q", l, k), dpp);
  const double q = std::sqrt(k / (1.0 + dpp)), phi = q * l;
  constexpr double kTol = 1e-15;  // the same cos/cosh evaluations
  EXPECT_NEAR(m(0, 0), std::cos(phi), kTol);
  EXPECT_NEAR(m(0, 1), std::sin(phi) / q, kTol);
  EXPECT_NEAR(m(1, 0), -q * std::sin(phi), kTol);
  EXPECT_NEAR(m(2, 2), std::cosh(phi), kTol);
  EXPECT_NEAR(m(3, 2), q * std::sinh(phi), kTol);
  EXPECT_EQ(m(0, 4), 0.0);
}

TEST(ElementMaps, BendWithoutAngleIsTheQuadrupole) {
  const Matrix5 bend = SingleElementMatrix(test::Bend("B", 0.7, 0.0, -1.1, 0.1, 0.2), 0.0);
  const Matrix5 quad = SingleElementMatrix(test::Quadrupole("Q", 0.7, -1.1), 0.0);
  EXPECT_EQ(bend, quad);
}

TEST(ElementMaps, SectorBendMatrix) {
  const double l = 2.0, angle = 0.25, rho = l / angle;
  const Matrix5 m = SingleElementMatrix(test::Bend("B", l, angle), 0.0);
  constexpr double kTol = 1e-14;
  EXPECT_NEAR(m(0, 0), std::cos(angle), kTol);
  EXPECT_NEAR(m(0, 1), rho * std::sin(angle), kTol);
  EXPECT_NEAR(m(0, 4), rho * (1.0 - std::cos(angle)), kTol);
  EXPECT_NEAR(m(1, 4), std::sin(angle), kTol);
  EXPECT_NEAR(m(2, 3), l, kTol);
}

// Off momentum a bend focuses horizontally with (h^2 + k)/(1 + dpp), h = 1/rho, as the expanded
// Hamiltonian about the reference orbit gives; its dispersion terms bend with 1/rho' =
// h/(1 + dpp). Both signs of dpp, and a gradient that makes the body defocusing. The orbit is
// left on axis, so that no orbit-induced dispersion adds to the body's column.
TEST(ElementMaps, OffMomentumGradientBendMatrix) {
  struct Case {
    double k, dpp;
  };
  for (const Case c : {Case{0.4, 0.02}, Case{0.4, -0.03}, Case{-1.5, 0.02}, Case{0.0, 0.02}, Case{0.0, -0.03}}) {
    const double l = 1.5, angle = 0.3, h = angle / l;
    LineBuilder b;
    b.Place(test::Bend("B", l, angle, c.k));
    OpticsState st = StartState(Vector5{{0, 0, 0, 0, 0}});
    ApplyElement(st, b.Model(), 1, kPropagateOptics, c.dpp);
    const Matrix5& m = st.accumulatedMatrix;
    const double kx = (h * h + c.k) / (1.0 + c.dpp), rhop = (1.0 + c.dpp) / h;
    const double q = std::sqrt(std::abs(kx)), phi = q * l;
    const bool focusing = kx > 0.0;
    const double cs = focusing ? std::cos(phi) : std::cosh(phi);
    const double sn = focusing ? std::sin(phi) : std::sinh(phi);
    constexpr double kTol = 1e-14;
    SCOPED_TRACE("k " + std::to_string(c.k) + " dpp " + std::to_string(c.dpp));
    EXPECT_NEAR(m(0, 0), cs, kTol);
    EXPECT_NEAR(m(0, 1), sn / q, kTol);
    EXPECT_NEAR(m(1, 0), (focusing ? -q : q) * sn, kTol);
    EXPECT_NEAR(m(0, 4), (focusing ? 1.0 - cs : cs - 1.0) / (rhop * std::abs(kx)), kTol);
    EXPECT_NEAR(m(1, 4), sn / (rhop * q), kTol);
  }
}

// 2x2 product helper for the expected edge x body x edge matrices.
struct M2 {
  double a, b, c, d;
};
M2 Mul(const M2& x, const M2& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}

TEST(ElementMaps, RectangularBendEdgesFocusVerticallyAndDefocusHorizontally) {
  const double l = 1.0, angle = 0.2, rho = l / angle, t = angle / 2.0;
  const Matrix5 m = SingleElementMatrix(test::Bend("R", l, angle, 0.0, t, t), 0.0);
  const double r = std::tan(t) / rho;
  const M2 edgeX{1, 0, r, 1}, edgeY{1, 0, -r, 1};
  const M2 bodyX{std::cos(angle), rho * std::sin(angle), -std::sin(angle) / rho, std::cos(angle)};
  const M2 bodyY{1, l, 0, 1};
  const M2 x = Mul(edgeX, Mul(bodyX, edgeX)), y = Mul(edgeY, Mul(bodyY, edgeY));
  constexpr double kTol = 1e-14;
  EXPECT_NEAR(m(0, 0), x.a, kTol);
  EXPECT_NEAR(m(1, 0), x.c, kTol);
  EXPECT_NEAR(m(1, 1), x.d, kTol);
  EXPECT_NEAR(m(2, 2), y.a, kTol);
  EXPECT_NEAR(m(3, 2), y.c, kTol);
  EXPECT_NEAR(m(3, 3), y.d, kTol);
}

TEST(ElementMaps, FringeFieldCorrectsTheVerticalEdgeFocusing) {
  const double l = 0.5, angle = 0.3, rho = l / angle, t = 0.12, gap = 0.04, k1 = 0.5;
  Element e = test::Bend("B", l, angle, 0.0, t, 0.0);
  e.bend.gap = gap;
  e.bend.k1in = k1;
  OpticsState st = StartState(Vector5{});
  EdgeMap(st, kPropagateOptics, 0.0, k1, gap, t, rho);
  const double psi = k1 * gap / rho * (1.0 + std::sin(t) * std::sin(t)) / std::cos(t);
  EXPECT_NEAR(st.accumulatedMatrix(3, 2), -std::tan(t - psi) / rho, 1e-15);
  EXPECT_NEAR(st.accumulatedMatrix(1, 0), std::tan(t) / rho, 1e-15);
}

TEST(ElementMaps, ReversedBendEntersThroughItsExitEdge) {
  Element bend = test::Bend("B", 0.8, 0.15, 0.3, 0.02, 0.11);
  bend.bend.gap = 0.03;
  bend.bend.k1in = 0.3;
  bend.bend.k1ex = 0.6;
  bend.bend.k2ex = 0.1;
  Element swapped = bend;
  std::swap(swapped.bend.edge1, swapped.bend.edge2);
  std::swap(swapped.bend.k1in, swapped.bend.k1ex);
  std::swap(swapped.bend.k2in, swapped.bend.k2ex);
  EXPECT_EQ(SingleElementMatrix(bend, 0.0, -1), SingleElementMatrix(swapped, 0.0, 1));
  EXPECT_NE(SingleElementMatrix(bend, 0.0, -1), SingleElementMatrix(bend, 0.0, 1));
}

// A reversed element undoes the forward one when the angles are reversed in between
// (time reversal of a static magnetic field).
TEST(ElementMaps, ReversedTraversalInvertsTheMap) {
  for (const MapCase& c : AllKinds()) {
    if (c.element.kind == kKicker) continue;  // a pulse depends on the arrival time
    LineBuilder b;
    b.Place(c.element, c.orientation);
    const LatticeModel& model = b.Model();
    const Vector5 start{{1e-3, 2e-4, 0.0, 0.0, 0.0}};
    OpticsState st = StartState(start);
    ApplyElementOriented(st, model, 1, c.orientation, kPropagateOrbit, 0.0);
    st.orbitIn[1] = -st.orbitIn[1];
    st.orbitIn[3] = -st.orbitIn[3];
    ApplyElementOriented(st, model, 1, -c.orientation, kPropagateOrbit, 0.0);
    // Rounding of a few dozen operations on mm-sized orbits.
    EXPECT_NEAR(st.orbitIn[0], start[0], 1e-15) << c.name;
    EXPECT_NEAR(-st.orbitIn[1], start[1], 1e-15) << c.name;
  }
}

// ---- Phase advance ----

TEST(PhaseAdvance, ThinElementAddsNoPhase) {
  OpticsState st = StartState(Vector5{});
  ThinLensMap(st, kPropagateOptics, -0.3, 0.3, 0.0);
  EXPECT_EQ(st.phaseX, 0.0L);
  EXPECT_EQ(st.phaseY, 0.0L);
}

TEST(PhaseAdvance, FoldsTheSecondQuarterOfATurn) {
  // A quadrupole entered with its matched beta 1/q rotates phase space by q L.
  const double k = 4.0, q = 2.0;
  for (const double turns : {0.15, 0.35, 0.45}) {
    const double l = 2.0 * kPi * turns / q;
    OpticsState st;
    st.startTwiss = st.twiss = st.exitTwiss = MakeTwissMatrix(1.0 / q, 0.0, 1.0, 0.0);
    QuadrupoleMap(st, kPropagateOptics, Misalignment{}, 0.0, k, l);
    EXPECT_NEAR(static_cast<double>(st.phaseX), turns, 1e-14) << turns;
  }
}

// ---- Sextupoles, multipoles, kickers, correctors ----

TEST(Sextupole, ThinSextupoleTakesItsStrengthAsIntegrated) {
  LineBuilder b;
  b.Place(test::Sextupole("S", 0.0, 7.0));
  OpticsState st = StartState(Vector5{{2e-3, 0, 1e-3, 0, 0}});
  ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
  EXPECT_NEAR(st.orbitIn[1], -7.0 * (4e-6 - 1e-6), 1e-20);
  EXPECT_NEAR(st.orbitIn[3], 2.0 * 7.0 * 2e-3 * 1e-3, 1e-20);
}

TEST(Sextupole, SlicesAddUpToTheIntegratedKick) {
  // A short sextupole: the orbit hardly moves inside, so N kicks of m L / N sum to m L x^2.
  const double l = 1e-5, m = 3e4, x = 2e-3;
  for (const int slices : {1, 4, 7}) {
    LineBuilder b;
    b.Place(test::Sextupole("S", l, m, slices));
    OpticsState st = StartState(Vector5{{x, 0, 0, 0, 0}});
    ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
    // Relative change of x inside: m L x L ~ 1e-8.
    EXPECT_NEAR(st.orbitIn[1], -m * l * x * x, 1e-8 * m * l * x * x) << slices;
  }
}

TEST(Sextupole, WithoutNonlinearKicksIsADriftWithoutChromaticity) {
  LineBuilder b;
  b.Place(test::Sextupole("S", 0.3, 50.0, 3)).Place(test::Multipole("O", 4, 1e3));
  OpticsState st = StartState(Vector5{{1e-3, 1e-4, 1e-3, 0, 0}});
  st.nonlinearKicks = false;
  const int flags = kPropagateOptics | kPropagateChromaticity;
  ApplyElement(st, b.Model(), 1, flags, 0.0);
  ApplyElement(st, b.Model(), 2, flags, 0.0);
  EXPECT_DOUBLE_EQ(st.orbitIn[0], 1e-3 + 0.3 * 1e-4);
  EXPECT_EQ(st.orbitIn[1], 1e-4);
  EXPECT_EQ(st.chromX, 0.0);
  EXPECT_EQ(st.chromY, 0.0);
  EXPECT_DOUBLE_EQ(st.accumulatedMatrix(0, 1), 0.3);
}

TEST(Kicker, IsADriftUnlessOnAndWithinItsPulse) {
  struct Case {
    const char* what;
    double t;
    bool on;
    double sBefore;
  };
  const Case cases[] = {{"no pulse length", 0.0, true, 0.0},
                        {"kickers off", 1e-6, false, 0.0},
                        {"after the pulse", 1e-6, true, 0.5e-6 * kSpeedOfLight}};
  for (const Case& c : cases) {
    LineBuilder b;
    b.Place(test::Kicker("K", 0.6, 1e-3, 0.0, c.t, 1));
    OpticsState st = StartState(Vector5{{0, 1e-4, 0, 0, 0}});
    st.kickerOn = c.on;
    st.s = c.sBefore;
    ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
    EXPECT_EQ(st.orbitIn[1], 1e-4) << c.what;
    EXPECT_DOUBLE_EQ(st.orbitIn[0], 0.6e-4) << c.what;
  }
}

TEST(Kicker, KicksAtArrivalAndTracesItsProfile) {
  LineBuilder b;
  b.Place(test::Kicker("K", 0.0, 1e-3, 0.0, 1e-6, 1)).Place(test::Kicker("KP", 0.0, 1e-3, 0.01, 1e-6, 3));
  CollectingTraceSink trace;
  OpticsState st = StartState(Vector5{{0.01, 0, 0, 0, 0.01}});
  st.diagnostics = &trace;
  ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.01);
  EXPECT_NEAR(st.orbitIn[1], 1e-3 / 1.01, 1e-18);
  EXPECT_TRUE(trace.Text().empty());  // a uniform kick has no profile to trace
  ApplyElement(st, b.Model(), 2, kPropagateOptics, 0.01);
  // At x = X the profile sin(pi/2)^2 is 1 and its slope 0.
  EXPECT_NEAR(st.orbitIn[1], 2e-3 / 1.01, 1e-18);
  EXPECT_EQ(trace.Text().rfind("kicker 0.001 0.01 0 1e-06 | ", 0), 0u) << trace.Text();
}

TEST(Correctors, KickOnlyWithTheOrbitFlag) {
  LineBuilder b;
  b.Place(test::HCorrector("CH", 2e-4)).Place(test::VCorrector("CV", -1e-4));
  OpticsState st = StartState(Vector5{});
  ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
  ApplyElement(st, b.Model(), 2, kPropagateOptics, 0.0);
  EXPECT_EQ(st.orbitIn, Vector5{});
  ApplyElement(st, b.Model(), 1, kPropagateOptics | kPropagateOrbit, 0.01);
  ApplyElement(st, b.Model(), 2, kPropagateOptics | kPropagateOrbit, 0.01);
  EXPECT_DOUBLE_EQ(st.orbitIn[1], 2e-4 / 1.01);
  EXPECT_DOUBLE_EQ(st.orbitIn[3], -1e-4 / 1.01);
  EXPECT_DOUBLE_EQ(st.accumulatedMatrix(1, 4), -2e-4 / 1.01);  // chromatic part of the kick
}

TEST(Multipole, DipoleOrderKicksAndFeedsTheDispersion) {
  LineBuilder b;
  b.Place(test::Multipole("MD", 1, 1e-3));
  OpticsState st = StartState(Vector5{});
  ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
  EXPECT_EQ(st.orbitIn[1], -1e-3);
  EXPECT_EQ(st.accumulatedMatrix(1, 4), 1e-3);
  EXPECT_DOUBLE_EQ(st.dispersion[1], 0.05 + 1e-3);
}

// Any int is a valid order: the kick of the largest at x + iy = i is k i^(n-1) with
// n - 1 = 2^31 - 2, so i^(n-1) = -1 exactly and the kick is purely horizontal,
// x' -= Re(-k) and y' += Im(-k) = 0. Exact: every power of i is exact in complex arithmetic.
TEST(Multipole, HighestOrderKickIsAPowerOfTheOrbit) {
  LineBuilder b;
  b.Place(test::Multipole("MX", std::numeric_limits<int>::max(), 1e-3));
  OpticsState st = StartState(Vector5{{0.0, 0.0, 1.0, 0.0, 0.0}});
  ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
  EXPECT_EQ(st.orbitIn[1], 1e-3);
  EXPECT_EQ(st.orbitIn[3], 0.0);
}

// ---- Undulator ----

TEST(Undulator, FourPeriodsHaveEightPolesWhoseAnglesCancel) {
  const double period = 0.05, bmax = 1.0, energy = 3.0;
  LineBuilder b(energy);
  b.Place(test::Undulator("U", 4 * period, period, bmax, 0.01));
  OpticsState st;
  st.startTwiss = st.twiss = st.exitTwiss = MakeTwissMatrix(10.0, 0.0, 5.0, 0.0);
  ApplyElement(st, b.Model(), 1, kPropagateOptics | kPropagateRadiationIntegrals, 0.0);
  // No net angle: the dispersion slope generated is zero (first order in the pole angles).
  const double invRho = bmax / MagneticRigidity(energy);
  EXPECT_NEAR(st.dispersion[1], 0.0, 1e-12);
  // Poles -1/4, 3/4, -1, 1, -1, 1, -3/4, 1/4: sum of squares 5.25.
  const double f2 = 0.5;
  EXPECT_NEAR(st.rad.i2, period * f2 * 5.25 * invRho * invRho / 2.0, 1e-15);
}

TEST(Undulator, ShorterThanTwoPeriodsIsADrift) {
  LineBuilder b;
  b.Place(test::Undulator("U", 0.07, 0.05, 1.0, 0.01));
  OpticsState st = StartState(Vector5{});
  ApplyElement(st, b.Model(), 1, kPropagateOptics | kPropagateRadiationIntegrals, 0.0);
  EXPECT_DOUBLE_EQ(st.accumulatedMatrix(0, 1), 0.07);
  EXPECT_EQ(st.rad.i2, 0.0);
}

// A period far below the length (2e10 periods) would make every pass map billions of poles;
// the scheme is clamped to kMaxUndulatorPeriods periods, which I2 counts: the end poles give
// 2 (1/16 + 9/16) and each of the w - 2 inner periods 1 + 1.
TEST(Undulator, PeriodCountIsClamped) {
  const double period = 1e-10, bmax = 1.0, energy = 3.0, length = 2.0;
  LineBuilder b(energy);
  b.Place(test::Undulator("U", length, period, bmax, 0.01));
  OpticsState st = StartState(Vector5{});
  ApplyElement(st, b.Model(), 1, kPropagateOptics | kPropagateRadiationIntegrals, 0.0);
  const double invRho = bmax / MagneticRigidity(energy);
  const double squares = 1.25 + 2.0 * (kMaxUndulatorPeriods - 2.0);
  const double f2 = 0.5;
  const double expected = period * f2 * squares * invRho * invRho / 2.0;
  // A sum of 2e4 equal terms: rounding of the sum only.
  EXPECT_NEAR(st.rad.i2, expected, 1e-10 * expected);
}

// ---- Radiation of a bent orbit and bend edges ----

TEST(OrbitBendIntegrals, OnlyForABentOrbitInALongEnoughElement) {
  const double k = 2.0, x = 1e-3;
  for (const double l : {0.001, 0.5}) {
    LineBuilder b;
    b.Place(test::Quadrupole("Q", l, k));
    for (const double offset : {0.0, x}) {
      OpticsState st = StartState(Vector5{{offset, 0, 0, 0, 0}});
      ApplyElement(st, b.Model(), 1, kPropagateOptics | kPropagateRadiationIntegrals, 0.0);
      if (l <= 0.001 || offset == 0.0) {
        EXPECT_EQ(st.rad.i2, 0.0) << l << " " << offset;
      } else {
        // h = (x'in - x'out) / L from the exact quadrupole orbit.
        const double q = std::sqrt(k);
        const double h = q * std::sin(q * l) * x / l;
        EXPECT_NEAR(st.rad.i2, h * h * l, 1e-15);
      }
    }
  }
}

// Edges add -D h^2 tan(T) to I4 each: a rectangular bend differs from the sector bend whose
// body sees the same dispersion by exactly these two terms.
TEST(EdgeRadiation, EachEdgeAddsToI4) {
  const double l = 1.5, angle = 0.3, rho = l / angle, t = angle / 2.0, k = -0.4;
  const double d0 = 0.4, dp0 = 0.05;
  const int flags = kPropagateOptics | kPropagateRadiationIntegrals;

  LineBuilder rect;
  rect.Place(test::Bend("R", l, angle, k, t, t));
  OpticsState a = StartState(Vector5{});
  ApplyElement(a, rect.Model(), 1, flags, 0.0);

  LineBuilder sector;
  sector.Place(test::Bend("S", l, angle, k));
  OpticsState b = StartState(Vector5{});
  const double r21 = std::tan(t) / rho;  // the entry edge's thin lens, applied by hand
  b.startTwiss = b.twiss = b.exitTwiss = MakeTwissMatrix(10.0, 0.5 - 10.0 * r21, 5.0, -0.3);
  b.startDispersion = b.dispersion = b.exitDispersion = Vector5{{d0, dp0 + r21 * d0, 0, 0, 1}};
  ApplyElement(b, sector.Model(), 1, flags, 0.0);

  const double dExit = b.dispersion[0];
  const double edges = -(d0 + dExit) * std::tan(t) / (rho * rho);
  EXPECT_NEAR(a.rad.i4 - b.rad.i4, edges, 1e-15);
  EXPECT_NEAR(a.rad.i2, b.rad.i2, 1e-16);
  EXPECT_NE(edges, 0.0);
}

// ---- Bookkeeping of ApplyElement ----

TEST(ApplyElement, LostOrbitSkipsMapsButAdvancesS) {
  LineBuilder b;
  b.Place(test::Quadrupole("Q", 0.5, 1.0)).Place(test::Bend("B", 2.0, 0.1)).Place(test::Drift("D", 1.0));
  OpticsState st = StartState(Vector5{{600.0, 0, 500.0, 0, 0}});
  for (int j = 1; j <= 3; ++j) ApplyElement(st, b.Model(), j, kPropagateOptics, 0.0);
  EXPECT_TRUE(st.lostOrbit);
  EXPECT_DOUBLE_EQ(st.s, 3.5);
  EXPECT_EQ(st.accumulatedMatrix, Matrix5::Identity());
  EXPECT_EQ(st.angleSum, 0.0);
}

TEST(ApplyElement, SumsBendingAnglesOfBendsAndCombinedMagnets) {
  LineBuilder b;
  b.Place(test::Bend("B", 1.0, 0.1)).Place(test::Combined("C", 1.0, -0.3, 0.0, 0.0, 2));
  OpticsState st = StartState(Vector5{});
  ApplyElement(st, b.Model(), 1, 0, 0.0);
  ApplyElement(st, b.Model(), 2, 0, 0.0);
  EXPECT_DOUBLE_EQ(st.angleSum, -0.2);
  EXPECT_DOUBLE_EQ(st.absAngleSum, 0.4);
}

TEST(PhotonBeamRecord, RecordsAtMostTwentyWithShortNames) {
  LineBuilder b;
  b.Place(test::PhotonBeam("A_VERY_LONG_PHOTON_NAME", 1)).Place(test::PhotonBeam("NOSNAP", 0));
  OpticsState st = StartState(Vector5{});
  for (int i = 0; i < 25; ++i) {
    ApplyElement(st, b.Model(), 1, kPropagateOptics, 0.0);
    ApplyElement(st, b.Model(), 2, kPropagateOptics, 0.0);
  }
  ASSERT_EQ(st.photonBeamTable.size(), 20u);
  EXPECT_EQ(st.photonBeamTable[0].name, "A_VERY_LONG_PHO");
  EXPECT_EQ(st.photonBeamTable[0].betax, 10.0);
  EXPECT_EQ(st.photonBeamTable[0].etax, 0.4);
}

}  // namespace
}  // namespace zan
