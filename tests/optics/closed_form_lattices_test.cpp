// Whole-lattice results against closed forms: the thin-lens FODO cell, the weak-focusing
// ring of gradient sector bends, the symmetric half cell, and the closed orbit of one
// displaced quadrupole.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "optics/solution/closed_orbit.h"
#include "optics/solution/optics_run.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;
constexpr double kPi = std::numbers::pi;

// Runs the periodic solution from the lattice start into a fresh session.
OpticsSession RunPeriodic(LatticeModel& model, bool nonlinear = false) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  return session;
}

// Thin quadrupoles as order-2 multipoles (their gradient acts with nonlinear kicks on):
// QF/2 - L - QD - L - QF/2 with focal lengths +-f has sin(mu/2) = L/(2f),
// beta at QF 2L(1 + sin(mu/2))/sin(mu), at QD 2L(1 - sin(mu/2))/sin(mu).
TEST(ThinLensFodo, PhaseAdvanceAndBetaFunctions) {
  const double f = 2.5, l = 2.0;
  LineBuilder b;
  b.Place(test::Multipole("QFH", 2, 1.0 / (2 * f)))
      .Place(test::Drift("L", l))
      .Place(test::Multipole("QD", 2, -1.0 / f))
      .Place(test::Drift("L", l))
      .Place(test::Multipole("QFH", 2, 1.0 / (2 * f)));
  LatticeModel& model = b.Model();
  const OpticsSession session = RunPeriodic(model, true);
  ASSERT_TRUE(session.table.summaries[0].solved);

  const double half = std::asin(l / (2 * f)), mu = 2 * half;
  const double betaPlus = 2 * l * (1 + std::sin(half)) / std::sin(mu);
  const double betaMinus = 2 * l * (1 - std::sin(half)) / std::sin(mu);
  const auto& rows = session.table.columns[0];
  // Exact thin-lens algebra: only rounding (1e-14 relative).
  EXPECT_NEAR(static_cast<double>(session.table.summaries[0].tuneX), mu / (2 * kPi), 1e-14);
  EXPECT_NEAR(static_cast<double>(session.table.summaries[0].tuneY), mu / (2 * kPi), 1e-14);
  EXPECT_NEAR(rows[0][kRowBetaX], betaPlus, 1e-13 * betaPlus);
  EXPECT_NEAR(rows[0][kRowBetaY], betaMinus, 1e-13 * betaPlus);
  EXPECT_NEAR(rows[3][kRowBetaX], betaMinus, 1e-13 * betaPlus);
  EXPECT_NEAR(rows[3][kRowBetaY], betaPlus, 1e-13 * betaPlus);
  EXPECT_NEAR(rows[0][kRowAlphaX], 0.0, 1e-14);
  EXPECT_EQ(rows[0][kRowEtaX], 0.0);  // no bends, no dispersion
}

// Weak-focusing ring of n equal gradient sector bends with field index fi (k = -fi/rho^2):
// Kx = (1 - fi)/rho^2, Ky = fi/rho^2, so Qx = sqrt(1 - fi), Qy = sqrt(fi), beta_x = rho/Qx,
// D = rho/(1 - fi) constant, alpha_c = 1/(1 - fi), Jx = fi/(1 - fi), I2 = 2 pi/rho,
// I5 = 2 pi/(rho (1 - fi)^1.5), and the natural chromaticities -Qx/2, -Qy/2.
struct WeakFocusingCase {
  double fieldIndex;
  int bends;    // bends in the lattice
  int periods;  // NPER
  double rho = 5.0;
};

class WeakFocusingRing : public ::testing::TestWithParam<WeakFocusingCase> {};

TEST_P(WeakFocusingRing, MatchesClosedForms) {
  const WeakFocusingCase& c = GetParam();
  const double rho = c.rho, energy = 2.0, fi = c.fieldIndex;
  const int total = c.bends * c.periods;
  const double angle = 2 * kPi / total;
  LineBuilder b(energy, c.periods);
  for (int i = 0; i < c.bends; ++i) b.Place(test::Bend("B", rho * angle, angle, -fi / (rho * rho)));
  LatticeModel& model = b.Model();
  const OpticsSession session = RunPeriodic(model);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);

  const double qx = std::sqrt(1 - fi), qy = std::sqrt(fi);
  const double i2 = 2 * kPi / rho, i3 = 2 * kPi / (rho * rho);
  const double i4 = 2 * kPi * (1 - 2 * fi) / ((1 - fi) * rho);
  const double i5 = 2 * kPi / (rho * std::pow(1 - fi, 1.5));
  const double jx = fi / (1 - fi);
  // Closed forms evaluated through trigonometric functions of the same arguments:
  // agreement to rounding, 1e-12 relative.
  constexpr double kRel = 1e-12;
  auto near = [&](double value, double expected) {
    EXPECT_NEAR(value, expected, kRel * std::abs(expected));
  };
  near(static_cast<double>(s.tuneX), qx);
  near(static_cast<double>(s.tuneY), qy);
  near(s.length, 2 * kPi * rho);
  near(s.angle, 360.0);
  near(s.i2, i2);
  near(s.i3, i3);
  near(s.i4, i4);
  near(s.i5, i5);
  near(s.alphaC, 1 / (1 - fi));
  near(s.jx, jx);
  near(s.je, 3 - jx);
  near(s.chromX, -qx / 2);
  near(s.chromY, -qy / 2);
  near(s.energyLoss, 1.4078e-5 * i2 * std::pow(energy, 4) * 1e6);
  near(s.emitX, 1.4675e-6 * energy * energy * i5 / (i2 * jx));
  near(session.table.columns[0][0][kRowBetaX], rho / qx);
  near(session.table.columns[0][0][kRowEtaX], rho / (1 - fi));
  EXPECT_NEAR(session.table.columns[0][0][kRowEtaXP], 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Rings, WeakFocusingRing,
                         ::testing::Values(WeakFocusingCase{0.3, 16, 1},   // Jx below 1
                                           WeakFocusingCase{0.7, 16, 1},   // Jx above 1
                                           WeakFocusingCase{0.3, 1, 16},   // one bend, NPER 16
                                           WeakFocusingCase{0.45, 4, 4},
                                           // 90 km: Kx = 3.4e-9 1/m2, Ky = 1.5e-9 1/m2
                                           WeakFocusingCase{0.3, 16, 1, 14324.0},
                                           WeakFocusingCase{0.3, 256, 4, 14324.0}));

// A 90 km ring of 1000 FODO cells whose 40 m bends have h^2 = 6.2e-9 1/m2. Their horizontal
// focusing Kx = h^2 + k is varied through the bend gradient k: for such small Kx the tune and
// the momentum compaction are linear in Kx, so the change from Kx = 0 to the natural Kx = h^2
// must be a tenth of the change to Kx = 10 h^2 (to the relative size of the quadratic term,
// about the tune change itself, 1e-3 here; 1e-2 leaves room). A map that drops weak focusing
// gives no change at all.
OpticsSession RunWeakBendFodo(double kx) {
  const int cells = 1000;
  const double bendLength = 40.0, angle = 2 * kPi / (2 * cells), h = angle / bendLength;
  LineBuilder b(3.0, cells);
  const Element bend = test::Bend("B", bendLength, angle, kx - h * h);
  b.Place(test::Quadrupole("QFH", 0.5, 0.03)).Place(test::Drift("D", 2.0)).Place(bend);
  b.Place(test::Drift("D", 2.0)).Place(test::Quadrupole("QD", 1.0, -0.03)).Place(test::Drift("D", 2.0));
  b.Place(bend).Place(test::Drift("D", 2.0)).Place(test::Quadrupole("QFH", 0.5, 0.03));
  return RunPeriodic(b.Model());
}

TEST(WeakBends, KeepTheirFocusingContinuouslyDownToZero) {
  const double h = 2 * kPi / 2000 / 40.0;
  const LatticeSummary none = RunWeakBendFodo(0.0).table.summaries[0];
  const LatticeSummary natural = RunWeakBendFodo(h * h).table.summaries[0];
  const LatticeSummary tenfold = RunWeakBendFodo(10 * h * h).table.summaries[0];
  ASSERT_TRUE(none.solved && natural.solved && tenfold.solved);
  const double dq = static_cast<double>(natural.tuneX - none.tuneX);
  const double dq10 = static_cast<double>(tenfold.tuneX - none.tuneX);
  ASSERT_NE(dq10, 0.0);
  EXPECT_NEAR(dq, dq10 / 10, 1e-2 * std::abs(dq10 / 10));
  const double da = natural.alphaC - none.alphaC, da10 = tenfold.alphaC - none.alphaC;
  ASSERT_NE(da10, 0.0);
  EXPECT_NEAR(da, da10 / 10, 1e-2 * std::abs(da10 / 10));
}

// A cell QF/2 - D - B - D - QD/2 - QD/2 - D - B - D - QF/2 is mirror-symmetric about its centre:
// the symmetric solution of the half cell is the periodic solution of the full cell.
void PlaceHalfCell(LineBuilder& b, bool mirrored) {
  const Element parts[] = {test::Quadrupole("QFH", 0.2, 1.4), test::Drift("D1", 0.5),
                           test::Bend("B", 1.5, 0.15, 0.0, 0.075, 0.0), test::Drift("D2", 0.7),
                           test::Quadrupole("QDH", 0.15, -1.6)};
  if (!mirrored) {
    for (const Element& e : parts) b.Place(e);
  } else {
    for (int i = 4; i >= 0; --i) b.Place(parts[i], -1);
  }
}

TEST(SymmetricSolution, HalfCellGivesThePeriodicSolutionOfTheFullCell) {
  LineBuilder full;
  PlaceHalfCell(full, false);
  PlaceHalfCell(full, true);
  const OpticsSession periodic = RunPeriodic(full.Model());
  ASSERT_TRUE(periodic.table.summaries[0].solved);

  LineBuilder half;
  PlaceHalfCell(half, false);
  OpticsSession symmetric;
  AllocateOpticsTable(symmetric.table, half.Model());
  SelectStart(symmetric.options, half.Model(), kStartSymmetric);
  OpticsRun(symmetric, half.Model(), 0);
  ASSERT_TRUE(symmetric.table.summaries[0].solved);
  EXPECT_TRUE(symmetric.symmetricOk);

  const auto& p = periodic.table.columns[0];
  const auto& s = symmetric.table.columns[0];
  // Same maps in a different order of accumulation: rounding only.
  constexpr double kRel = 1e-11;
  for (int j = 0; j <= 5; ++j) {
    for (const int i : {kRowBetaX, kRowBetaY, kRowEtaX, kRowPhaseX, kRowPhaseY}) {
      EXPECT_NEAR(s[j][i], p[j][i], kRel * std::max(1.0, std::abs(p[j][i]))) << j << " " << i;
    }
  }
  for (const int j : {0, 5}) {
    EXPECT_NEAR(s[j][kRowAlphaX], 0.0, 1e-12);
    EXPECT_NEAR(s[j][kRowAlphaY], 0.0, 1e-12);
    EXPECT_NEAR(s[j][kRowEtaXP], 0.0, 1e-12);
  }
  const OpticalFunctions& io = half.Model().glob.initialOptics;
  EXPECT_NEAR(io.final.betax, p[5][kRowBetaX], kRel * p[5][kRowBetaX]);
  EXPECT_NEAR(io.final.etax, p[5][kRowEtaX], kRel * p[5][kRowEtaX]);
}

// FODO ring of 8 cells with bends for the orbit tests.
LatticeModel FodoRing(double quadLength = 0.2) {
  LineBuilder b(3.0);
  for (int cell = 0; cell < 8; ++cell) {
    const std::string n = std::to_string(cell);
    b.Place(test::Quadrupole("QF" + n, quadLength, 1.2))
        .Place(test::Drift("D", 0.6))
        .Place(test::Bend("B", 1.8, 2 * kPi / 16))
        .Place(test::Drift("D", 0.6))
        .Place(test::Quadrupole("QD" + n, quadLength, -1.2))
        .Place(test::Drift("D", 0.6))
        .Place(test::Bend("B", 1.8, 2 * kPi / 16))
        .Place(test::Drift("D", 0.6));
  }
  return b.Model();
}

// Isomagnetic ring of pure sector bends (FODO focusing): I2 = 2 pi/rho, I3 = 2 pi/rho^2, and
// without gradients or edges I4 = I1/rho^2, so Jx = 1 - alpha_c C/(2 pi rho) lies below 1.
TEST(IsomagneticRing, SectorBendsWithoutGradient) {
  LatticeModel model = FodoRing();
  const double rho = 1.8 / (2 * kPi / 16);
  const OpticsSession session = RunPeriodic(model);
  const LatticeSummary& s = session.table.summaries[0];
  ASSERT_TRUE(s.solved);
  constexpr double kRel = 1e-13;  // sums of 16 equal terms
  EXPECT_NEAR(s.i2, 2 * kPi / rho, kRel * s.i2);
  EXPECT_NEAR(s.i3, 2 * kPi / (rho * rho), kRel * s.i3);
  EXPECT_NEAR(s.i4, s.i1 / (rho * rho), 1e-12 * s.i4);
  EXPECT_NEAR(s.jx, 1 - s.alphaC * s.length / (2 * kPi * rho), 1e-12);
  EXPECT_LT(s.jx, 1.0);
  EXPECT_GT(s.jx, 0.0);
  EXPECT_NEAR(s.je, 3 - s.jx, 1e-14);
}

// A quadrupole displaced by dx kicks the orbit by k L dx; the closed orbit is
// x(s) = theta sqrt(beta beta_q) cos(|mu - mu_q| - pi Q) / (2 sin(pi Q)).
TEST(ClosedOrbit, SingleDisplacedQuadrupoleGivesTheTextbookOrbit) {
  LatticeModel model = FodoRing(0.05);
  const OpticsSession ideal = RunPeriodic(model);
  ASSERT_TRUE(ideal.table.summaries[0].solved);
  const auto& optics = ideal.table.columns[0];
  const double tune = static_cast<double>(ideal.table.summaries[0].tuneX);

  const int q = 9;  // QF1
  ASSERT_EQ(model.lattice[q].name, "QF1");
  const double dx = 1e-4, k = 1.2, l = 0.05;
  model.lattice[q].dx = dx;
  OpticsSession session;
  SelectStart(session.options, model, kStartPeriodic);
  const OrbitRunReport report = OrbitRun(session, model, 0);
  ASSERT_FALSE(report.closedOrbitFailed);

  // Optics at the quadrupole centre: the mean of its entry and exit (short quadrupole).
  const double betaQ = (optics[q - 1][kRowBetaX] + optics[q][kRowBetaX]) / 2;
  const double muQ = (optics[q - 1][kRowPhaseX] + optics[q][kRowPhaseX]) / 2;
  const double theta = k * l * dx;
  double largest = 0.0;
  for (int j = 0; j <= model.LatticeCount(); ++j) largest = std::max(largest, std::abs(session.table.columns[0][j][kRowOrbitX]));
  for (int j = 0; j <= model.LatticeCount(); ++j) {
    const double dmu = std::abs(optics[j][kRowPhaseX] - muQ) * 2 * kPi;
    const double expected = theta * std::sqrt(optics[j][kRowBetaX] * betaQ) *
                            std::cos(dmu - kPi * tune) / (2 * std::sin(kPi * tune));
    // Thin-kick approximation of a 5 cm quadrupole: 1 % of the largest excursion.
    EXPECT_NEAR(session.table.columns[0][j][kRowOrbitX], expected, 0.01 * largest) << j;
  }
}

TEST(ClosedOrbit, IdealLatticeConvergesAtOnceOnAxis) {
  LatticeModel model = FodoRing();
  OpticsState st;
  const ClosedOrbitResult r = FindClosedOrbit(st, model, kPropagateOptics, 0.0);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_EQ(model.glob.initialOptics.orbitInitial.x, 0.0);
  EXPECT_EQ(model.glob.initialOptics.orbitInitial.xp, 0.0);
}

// The off-momentum closed orbit divided by dp/p is the dispersion, to first order in dp/p.
TEST(ClosedOrbit, OffMomentumOrbitFollowsTheDispersion) {
  LatticeModel model = FodoRing();
  const OpticsSession ideal = RunPeriodic(model);
  const auto& rows = ideal.table.columns[0];
  double largest = 0.0;
  for (const OpticsRow& r : rows) largest = std::max(largest, std::abs(r[kRowEtaX]));
  for (const double dpp : {-1e-3, 1e-3}) {
    OpticsSession session;
    session.options = ideal.options;
    AllocateOpticsTable(session.table, model);
    model.glob.initialOptics.dpp = dpp;
    session.options.momentumSetting = 100 * dpp;
    OpticsRun(session, model, 0);  // dp/p != 0 at entry: one column at the momentum setting
    ASSERT_TRUE(session.table.summaries[0].solved);
    for (size_t j = 1; j < rows.size(); ++j) {
      // Second-order dispersion makes x/dp differ by O(dp) relative.
      EXPECT_NEAR(session.table.columns[0][j][kRowOrbitXOverDpp], rows[j][kRowEtaX], 1e-3 * largest)
          << dpp << " " << j;
    }
    model.glob.initialOptics.dpp = 0.0;
  }
}

}  // namespace
}  // namespace zan
