// The optics of a ring with its errors: the closed orbit through a displaced thin sextupole and
// the linear motion about it against the one-turn matrices written out here, the beta beating
// of its feed-down against the first-order formula, and a ring without errors as the plain
// optics run solves it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "optics/output/optics_table.h"
#include "optics/solution/optics_with_errors.h"
#include "optics/solution/periodic_at_zero.h"
#include "tests/optics/test_lattices.h"
#include "tests/transfer_matrices_2x2.h"

namespace zan {
namespace {

constexpr double kPi = std::numbers::pi;

using test::DriftMatrix;
using test::Focusing;
using test::M2;
using test::ThinLens;

// Tune (fractional part below 1/2 here) and beta at the start of a one-turn matrix.
struct Periodic {
  double tune = 0.0, beta = 0.0;
};
Periodic PeriodicOf(const M2& m) {
  const double mu = std::acos((m.a + m.d) / 2);
  return {mu / (2 * kPi), m.b / std::sin(mu)};
}

// A straight ring (no dispersion) ending in a thin sextupole of strength m displaced by dx:
// D QF D QD D S.
constexpr double kLd = 1.0, kLq = 0.3, kK = 1.5, kM = 20.0;

LatticeModel SextupoleRing(double dx) {
  test::LineBuilder b;
  b.Place(test::Drift("D", kLd)).Place(test::Quadrupole("QF", kLq, kK)).Place(test::Drift("D", kLd));
  b.Place(test::Quadrupole("QD", kLq, -kK)).Place(test::Drift("D", kLd));
  b.Place(test::Sextupole("S", 0.0, kM));
  LatticeModel m = b.Model();
  m.lattice[6].dx = dx;
  return m;
}

OpticsSession SolveWithErrors(LatticeModel& model, bool nonlinear = true) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  EXPECT_TRUE(SolvePeriodicWithErrors(model, session));
  return session;
}

// The one-turn matrices of the two planes from the lattice start, sextupole left out.
const M2 kTurnX = DriftMatrix(kLd) * Focusing(-kK, kLq) * DriftMatrix(kLd) * Focusing(kK, kLq) * DriftMatrix(kLd);
const M2 kTurnY = DriftMatrix(kLd) * Focusing(kK, kLq) * DriftMatrix(kLd) * Focusing(-kK, kLq) * DriftMatrix(kLd);

// The closed orbit in the sextupole: with the kick theta(x) = -m (x - dx)^2 after the ring's
// matrix M, the orbit before the kick is (I - M)^-1 M (0, theta); its x = theta v0, so that
// u = x - dx solves m v0 u^2 + u + dx = 0.
double OrbitInSextupole(double dx) {
  const M2& mx = kTurnX;
  const double det = (1 - mx.a) * (1 - mx.d) - mx.b * mx.c;
  const double v0 = ((1 - mx.d) * mx.b + mx.b * mx.d) / det;
  const double u = (-1 + std::sqrt(1 - 4 * kM * v0 * dx)) / (2 * kM * v0);
  return u + dx;
}

// About that orbit the sextupole is a thin lens of focusing 2 m (x - dx) horizontally and the
// opposite vertically: the one-turn matrices from the start are lens x ring.
TEST(OpticsWithErrors, DisplacedSextupoleGivesTheTunesAndBetasOfItsFeedDown) {
  for (const double dx : {1e-3, -2e-3}) {
    const double u = OrbitInSextupole(dx) - dx;
    const Periodic x = PeriodicOf(ThinLens(2 * kM * u) * kTurnX);
    const Periodic y = PeriodicOf(ThinLens(-2 * kM * u) * kTurnY);
    LatticeModel model = SextupoleRing(dx);
    const OpticsSession session = SolveWithErrors(model);
    const LatticeSummary& summary = session.table.summaries[0];
    ASSERT_TRUE(summary.solved);
    const OpticsRow& start = session.table.columns[0][0];
    EXPECT_NEAR(start[kRowOrbitX], OrbitInSextupole(dx), 1e-14) << dx;
    EXPECT_NEAR(static_cast<double>(summary.tuneX), x.tune, 1e-12) << dx;
    EXPECT_NEAR(static_cast<double>(summary.tuneY), y.tune, 1e-12) << dx;
    EXPECT_NEAR(start[kRowBetaX], x.beta, 1e-10 * x.beta) << dx;
    EXPECT_NEAR(start[kRowBetaY], y.beta, 1e-10 * y.beta) << dx;
    // Well away from the design: the feed-down is what moved them.
    EXPECT_GT(std::abs(x.tune - PeriodicOf(kTurnX).tune), 1e-3);
    EXPECT_GT(std::abs(y.tune - PeriodicOf(kTurnY).tune), 1e-3);
  }
}

// A thin lens of focusing q at phase phi0 beats beta by
// dbeta/beta = -q beta0 cos(2 |phi - phi0| - 2 pi Q) / (2 sin 2 pi Q) to first order in q,
// here with the lens at the end of the ring (phi0 = 2 pi Q). A small offset keeps the second
// order, (q beta0 / (2 sin 2 pi Q))^2, far below the tolerance.
TEST(OpticsWithErrors, FeedDownBeatsBetaAsTheFirstOrderFormula) {
  const double dx = 2e-5;
  const double q = 2 * kM * (OrbitInSextupole(dx) - dx);
  LatticeModel design = SextupoleRing(0.0);
  OpticsSession plain;
  ASSERT_TRUE(SolvePeriodicAtZero(design, plain));
  const std::vector<OpticsRow>& rows0 = plain.table.columns[0];
  LatticeModel model = SextupoleRing(dx);
  const std::vector<OpticsRow> rows = SolveWithErrors(model).table.columns[0];
  const double tune = PeriodicOf(kTurnX).tune;
  const double beta0 = PeriodicOf(kTurnX).beta;  // at the start, the sextupole's place
  const double amplitude = q * beta0 / (2 * std::sin(2 * kPi * tune));
  ASSERT_GT(std::abs(amplitude), 1e-4);
  for (size_t j = 0; j < rows.size(); ++j) {
    const double dphi = 2 * kPi * (tune - rows0[j][kRowPhaseX]);
    const double expected = -amplitude * std::cos(2 * dphi - 2 * kPi * tune);
    EXPECT_NEAR(rows[j][kRowBetaX] / rows0[j][kRowBetaX] - 1, expected, 1e-2 * std::abs(amplitude)) << j;
  }
}

// Bends, sextupoles and both correctors (kicks 0 here): every number as the plain run gives it,
// with and without the sextupole kicks; and the flag of errors raised by a single one.
TEST(OpticsWithErrors, RingWithoutErrorsIsSolvedAsThePlainRun) {
  test::LineBuilder b;
  const Element d = test::Drift("D", 0.5), bend = test::Bend("B", 1.0, 0.13);
  for (int cell = 0; cell < 2; ++cell) {
    b.Place(test::Quadrupole("QF", 0.3, 1.5)).Place(test::Sextupole("SF", 0.2, 30.0, 2));
    b.Place(test::HCorrector("CH", 0.0)).Place(d).Place(bend).Place(d);
    b.Place(test::Quadrupole("QD", 0.3, -1.5)).Place(test::Sextupole("SD", 0.2, -40.0, 2));
    b.Place(test::VCorrector("CV", 0.0)).Place(d).Place(bend).Place(d);
  }
  for (const bool nonlinear : {false, true}) {
    LatticeModel a = b.Model(), c = b.Model();
    ASSERT_FALSE(HasOrbitErrors(a));
    OpticsSession plain, errors;
    plain.state.nonlinearKicks = errors.state.nonlinearKicks = nonlinear;
    ASSERT_TRUE(SolvePeriodicAtZero(a, plain));
    ASSERT_TRUE(SolvePeriodicWithErrors(c, errors));
    const std::vector<OpticsRow>& rowsA = plain.table.columns[0];
    const std::vector<OpticsRow>& rowsC = errors.table.columns[0];
    ASSERT_EQ(rowsC.size(), rowsA.size());
    for (size_t j = 0; j < rowsA.size(); ++j) EXPECT_EQ(rowsC[j].v, rowsA[j].v) << nonlinear << " row " << j;
    EXPECT_EQ(errors.table.summaries[0].tuneX, plain.table.summaries[0].tuneX);
    EXPECT_EQ(errors.table.summaries[0].chromY, plain.table.summaries[0].chromY);
    EXPECT_EQ(errors.table.summaries[0].emitX, plain.table.summaries[0].emitX);
  }
  LatticeModel rolled = b.Model();
  rolled.lattice[5].roll = 1e-4;
  EXPECT_TRUE(HasOrbitErrors(rolled));
  LatticeModel kicked = b.Model();
  kicked.latticeElements[static_cast<size_t>(kicked.lattice[9].element)].corrector.kick = 1e-5;
  EXPECT_TRUE(HasOrbitErrors(kicked));
}

// A horizontal corrector kick theta alone: the closed orbit theta sqrt(beta beta_c)
// cos(|phi - phi_c| - pi Q) / (2 sin pi Q), on the linear optics of the ring, unchanged.
TEST(OpticsWithErrors, CorrectorKickGivesTheTextbookOrbitAndKeepsTheOptics) {
  test::LineBuilder b;
  b.Place(test::Drift("D", kLd)).Place(test::Quadrupole("QF", kLq, kK)).Place(test::Drift("D", kLd));
  b.Place(test::Quadrupole("QD", kLq, -kK)).Place(test::Drift("D", kLd)).Place(test::HCorrector("CH", 1e-4));
  LatticeModel model = b.Model();
  const std::vector<OpticsRow> rows = SolveWithErrors(model, false).table.columns[0];
  const Periodic x = PeriodicOf(kTurnX);
  const double theta = 1e-4;
  for (size_t j = 0; j < rows.size(); ++j) {
    // The kick at the end of the ring, phase 2 pi Q from the start.
    const double dphi = 2 * kPi * (x.tune - rows[j][kRowPhaseX]);
    const double expected = theta * std::sqrt(rows[j][kRowBetaX] * x.beta) * std::cos(dphi - kPi * x.tune) /
                            (2 * std::sin(kPi * x.tune));
    EXPECT_NEAR(rows[j][kRowOrbitX], expected, 1e-15) << j;
  }
  EXPECT_NEAR(rows[0][kRowBetaX], x.beta, 1e-12 * x.beta);
}

}  // namespace
}  // namespace zan
