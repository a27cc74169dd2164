// Tracking a lattice with errors: one pass through a misaligned element against the closed
// forms of its kicks, the tunes of a ring with one displaced sextupole against the feed-down
// of its closed orbit, and the tracked closed orbit against the optics' orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optics/output/optics_table.h"
#include "optics/solution/optics_run.h"
#include "tests/optics/test_lattices.h"
#include "tests/transfer_matrices_2x2.h"
#include "tracking/core/batch_tracking.h"
#include "tracking/core/kick_sequence.h"
#include "tracking/core/track_steps.h"
#include "tracking/core/track_turn.h"
#include "tracking/core/tracking_setup.h"

namespace zan {
namespace {

// Apertures wide enough that nothing is lost.
constexpr LossSettings kWide{false, 1.0, 1.0};

TrackSteps StepsOf(const LatticeModel& model, double trackPoint = 0.0) {
  return CompileTrackSteps(BuildKickSequence(model, trackPoint, 0.0, {}), 1, kWide);
}

LatticeModel OneElement(const Element& e, const Misalignment& mis) {
  test::LineBuilder b;
  b.Place(e);
  LatticeModel m = b.Model();
  m.lattice[1].dx = mis.dx;
  m.lattice[1].dy = mis.dy;
  m.lattice[1].roll = mis.roll;
  return m;
}

struct PassCase {
  std::string what;
  Element element;
  Misalignment misalignment;
  Vector5 start;
  Vector5 expected;
};

std::vector<PassCase> PassCases() {
  std::vector<PassCase> cases;
  {
    // In its own frame the particle starts at (-dx, -dy) and oscillates about the axis.
    const double l = 0.4, k = 1.6, dx = 2e-4, dy = -1e-4, phi = std::sqrt(k) * l;
    cases.push_back({"offset quadrupole: dipole kicks dx sqrt(k) sin(phi) and -dy sqrt(k) sinh(phi)",
                     test::Quadrupole("Q", l, k), {dx, dy, 0.0}, {{0, 0, 0, 0, 0}},
                     {{dx * (1 - std::cos(phi)), dx * std::sqrt(k) * std::sin(phi), dy * (1 - std::cosh(phi)),
                       -dy * std::sqrt(k) * std::sinh(phi), 0}}});
  }
  {
    // A rolled normal lens is a skew lens of twice the roll.
    const double q = 0.8, theta = 2e-3, x0 = 1e-3;
    cases.push_back({"thin quadrupole rolled by theta: y' = 2 q theta x", test::Multipole("Q2", 2, q),
                     {0.0, 0.0, theta}, {{x0, 0, 0, 0, 0}},
                     {{x0 * (1 + theta * theta), -q * x0 * (1 - theta * theta), 0, 2 * q * theta * x0, 0}}});
  }
  {
    // Feed-down: x' = -m (x - dx)^2 + m (y - dy)^2 = -m x^2 + 2 m dx x - m dx^2 + ...
    const double m = 30.0, dx = 5e-4, dy = 2e-4, x0 = 2e-3, y0 = 1e-3;
    const double u = x0 - dx, v = y0 - dy;
    cases.push_back({"displaced thin sextupole: kicks about its own centre", test::Sextupole("S", 0.0, m),
                     {dx, dy, 0.0}, {{x0, 0, y0, 0, 0}}, {{x0, -m * (u * u - v * v), y0, 2 * m * u * v, 0}}});
  }
  {
    // Rolled about its chord, a bend of angle phi bends vertically by 2 theta sin(phi/2).
    const double l = 1.0, phi = 0.1, theta = 1e-3, a = std::sin(phi / 2);
    cases.push_back({"bend rolled by theta: vertical kick 2 theta sin(phi/2)", test::Bend("B", l, phi),
                     {0.0, 0.0, theta}, {{0, 0, 0, 0, 0}},
                     {{theta * theta * a * l, theta * theta * a, theta * a * l, 2 * theta * a, 0}}});
  }
  cases.push_back({"vertical corrector of a lattice with errors kicks", test::VCorrector("CV", 3e-4),
                   {1e-4, 0.0, 0.0}, {{1e-3, 0, 0, 0, 0}}, {{1e-3, 0, 0, 3e-4, 0}}});
  cases.push_back({"vertical corrector of a lattice without errors is a drift", test::VCorrector("CV", 3e-4),
                   {}, {{1e-3, 0, 0, 0, 0}}, {{1e-3, 0, 0, 0, 0}}});
  return cases;
}

TEST(MisalignedTracking, OnePassThroughAnElementGivesTheClosedFormKicks) {
  for (const PassCase& c : PassCases()) {
    const LatticeModel model = OneElement(c.element, c.misalignment);
    Vector5 p = c.start;
    ASSERT_FALSE(TrackOneTurn(StepsOf(model), p)) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-15) << c.what << ", coordinate " << i;
  }
}

using test::DriftMatrix;
using test::Focusing;
using test::M2;

// A straight ring (no dispersion) with a thin sextupole of strength m displaced by dx at its
// end: D QF D QD D S.
constexpr double kLd = 1.0, kLq = 0.3, kK = 1.5, kM = 20.0, kDx = 1e-3;

LatticeModel SextupoleRing(double dx) {
  test::LineBuilder b;
  b.Place(test::Drift("D", kLd)).Place(test::Quadrupole("QF", kLq, kK)).Place(test::Drift("D", kLd));
  b.Place(test::Quadrupole("QD", kLq, -kK)).Place(test::Drift("D", kLd));
  b.Place(test::Sextupole("S", 0.0, kM));
  LatticeModel m = b.Model();
  m.lattice[6].dx = dx;
  return m;
}

// The closed orbit before the sextupole: with the ring's matrix M after the kick
// theta(x) = -m (x - dx)^2, (x, x') = (I - M)^-1 M (0, theta), so x = theta v0 and u = x - dx
// solves m v0 u^2 + u + dx = 0; at the lattice start, after the kick, x' has grown by theta.
// The traces of the linear one-turn matrices about it: those of M [[1, 0], [-+2 m u, 1]].
TEST(MisalignedTracking, DisplacedSextupoleShiftsTheTunesByItsFeedDown) {
  const M2 mx = DriftMatrix(kLd) * Focusing(-kK, kLq) * DriftMatrix(kLd) * Focusing(kK, kLq) * DriftMatrix(kLd);
  const M2 my = DriftMatrix(kLd) * Focusing(kK, kLq) * DriftMatrix(kLd) * Focusing(-kK, kLq) * DriftMatrix(kLd);
  // (I - M)^-1 M (0, 1): the second column of M solved against I - M.
  const double det = (1 - mx.a) * (1 - mx.d) - mx.b * mx.c;
  const double v0 = ((1 - mx.d) * mx.b + mx.b * mx.d) / det;
  const double v1 = (mx.c * mx.b + (1 - mx.a) * mx.d) / det;
  const double u = (-1 + std::sqrt(1 - 4 * kM * v0 * kDx)) / (2 * kM * v0);
  const double theta = -kM * u * u;
  const Vector5 orbit{{u + kDx, theta * (v1 + 1), 0, 0, 0}};
  const double cosX = ((mx * M2{1, 0, -2 * kM * u, 1}).a + (mx * M2{1, 0, -2 * kM * u, 1}).d) / 2;
  const double cosY = ((my * M2{1, 0, 2 * kM * u, 1}).a + (my * M2{1, 0, 2 * kM * u, 1}).d) / 2;
  ASSERT_LT(std::abs(cosX), 1.0);
  ASSERT_LT(std::abs(cosY), 1.0);

  const LatticeModel model = SextupoleRing(kDx);
  const TrackSteps steps = StepsOf(model);
  Vector5 p = orbit;
  ASSERT_FALSE(TrackOneTurn(steps, p));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], orbit[i], 1e-14) << "closed orbit, coordinate " << i;

  // The map is quadratic: central differences give its Jacobian up to rounding.
  const double eps = 1e-7;
  double jacobian[4][4];
  for (int j = 0; j < 4; ++j) {
    Vector5 plus = orbit, minus = orbit;
    plus[j] += eps;
    minus[j] -= eps;
    TrackOneTurn(steps, plus);
    TrackOneTurn(steps, minus);
    for (int i = 0; i < 4; ++i) jacobian[i][j] = (plus[i] - minus[i]) / (2 * eps);
  }
  EXPECT_NEAR((jacobian[0][0] + jacobian[1][1]) / 2, cosX, 1e-8);
  EXPECT_NEAR((jacobian[2][2] + jacobian[3][3]) / 2, cosY, 1e-8);
  // Against the ring without the displacement: a tune shift well above the tolerance.
  EXPECT_GT(std::abs(cosX - (mx.a + mx.d) / 2), 1e-3);
  EXPECT_GT(std::abs(cosY - (my.a + my.d) / 2), 1e-3);
}

// A ring with bends, sextupoles and correctors of both planes: two quadrupoles displaced and
// rolled (passed between frame records), two only displaced (folded into the records' offsets),
// one sextupole displaced, one bend displaced and one displaced and rolled.
LatticeModel ErrorRing() {
  test::LineBuilder b;
  const Element d = test::Drift("D", 0.5), bend = test::Bend("B", 1.0, 0.13);
  for (int cell = 0; cell < 2; ++cell) {
    b.Place(test::Quadrupole("QF", 0.3, 1.5)).Place(test::Sextupole("SF", 0.2, 30.0, 2));
    b.Place(test::HCorrector("CH", 2e-4)).Place(d).Place(bend).Place(d);
    b.Place(test::Quadrupole("QD", 0.3, -1.5)).Place(test::Sextupole("SD", 0.2, -40.0, 2));
    b.Place(test::VCorrector("CV", -1.5e-4)).Place(d).Place(bend).Place(d);
  }
  LatticeModel m = b.Model();
  const double errors[][4] = {{1, 1e-4, -5e-5, 1e-3}, {7, -8e-5, 6e-5, -2e-3}, {13, 1.5e-4, -1e-4, 0},
                              {19, -1e-4, 2e-4, 0},  {2, 3e-4, -2e-4, 0},    {11, 5e-5, 3e-5, 0},
                              {5, 0, 0, 2e-3},       {17, 1e-4, 1e-4, 5e-4}};
  for (const auto& e : errors) {
    LatticeEntry& entry = m.lattice[static_cast<size_t>(e[0])];
    entry.dx = e[1];
    entry.dy = e[2];
    entry.roll = e[3];
  }
  return m;
}

TEST(MisalignedTracking, ClosedOrbitOfTheRecordsIsTheOpticsClosedOrbit) {
  LatticeModel model = ErrorRing();
  OpticsSession session;
  session.state.nonlinearKicks = true;  // the sextupoles kick the orbit, as in tracking
  SelectStart(session.options, model, kStartPeriodic);
  ASSERT_FALSE(OrbitRun(session, model, 0).closedOrbitFailed);
  const std::vector<OpticsRow>& rows = session.table.columns[0];

  // Track points at the lattice start, after a displaced and rolled quadrupole (position 1),
  // after a displaced sextupole (2), after a displaced quadrupole (13) and inside the rolled
  // bend (5): all but the last are element ends of the optics table.
  double s = 0.0;
  std::vector<double> ends{0.0};
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    s += model.latticeElements[static_cast<size_t>(model.lattice[static_cast<size_t>(j)].element)].length;
    ends.push_back(s);
  }
  for (int j : {0, 1, 2, 13, -5}) {
    const double trackPoint = j >= 0 ? ends[static_cast<size_t>(j)] : ends[4] + 0.4;
    TrackingSetup setup(model);
    ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, trackPoint, 50.0, 50.0).failed);
    const Vector5 orbit = setup.TrackPoint().orbit;
    if (j >= 0) {
      const OpticsRow& row = rows[static_cast<size_t>(j)];
      EXPECT_NEAR(orbit[0], row[kRowOrbitX], 1e-10) << j;
      EXPECT_NEAR(orbit[1], row[kRowOrbitXP], 1e-10) << j;
      EXPECT_NEAR(orbit[2], row[kRowOrbitY], 1e-10) << j;
      EXPECT_NEAR(orbit[3], row[kRowOrbitYP], 1e-10) << j;
    }
    EXPECT_GT(std::abs(orbit[0]), 1e-5);
    EXPECT_GT(std::abs(orbit[2]), 1e-5);
    Vector5 p = orbit;
    ASSERT_FALSE(setup.TrackOneTurn(p));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], orbit[i], 1e-10) << "track point " << trackPoint << ", " << i;
  }
}

// The batch loop has its own steps for the new kick types: bitwise the one-particle loop.
TEST(MisalignedTracking, BatchTracksAsTheOneParticleLoop) {
  const LatticeModel model = ErrorRing();
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 0.0, 50.0, 50.0).failed);
  ParticleBatch batch;
  std::vector<Vector5> single;
  for (int i = 0; i < 9; ++i) {
    Vector5 p = setup.TrackPoint().orbit;
    p[0] += 1e-3 * i;
    p[2] += 5e-4 * i;
    p[4] = 1e-3 * (i - 4);
    batch.Add(p);
    single.push_back(p);
  }
  ASSERT_TRUE(TrackBatch(setup.Steps(), batch, 50, {}));
  for (int i = 0; i < 9; ++i) {
    Vector5 p = single[static_cast<size_t>(i)];
    int lostAt = 0;
    for (int turn = 1; turn <= 50 && lostAt == 0; ++turn) {
      if (setup.TrackOneTurn(p)) lostAt = turn;
    }
    EXPECT_EQ(batch.turnLost[static_cast<size_t>(i)], lostAt) << i;
    EXPECT_EQ(batch.Particle(i), p) << i;
  }
}

}  // namespace
}  // namespace zan
