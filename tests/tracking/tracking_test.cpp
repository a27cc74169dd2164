// Tracking through the kick records: tracked against linear tunes, symplecticity of the turn,
// conservation of the Courant-Snyder invariant, and the batch form against the one-particle path.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "numerics/lu.h"
#include "tests/tracking/tracking_lattices.h"
#include "tracking/core/batch_tracking.h"
#include "tracking/core/track_turn.h"
#include "tracking/core/tracking_setup.h"
#include "tracking/spectrum/tune_spectrum.h"

namespace zan {
namespace {

Vector5 OffOrbit(const TrackingSetup& setup, double x, double xp, double y, double yp) {
  Vector5 p = setup.TrackPoint().orbit;
  p[0] += x;
  p[1] += xp;
  p[2] += y;
  p[3] += yp;
  return p;
}

TEST(Tracking, TrackedTunesEqualLinearTunesForEveryTurnCount) {
  // Seven cells: fractional ring tunes 0.24 and 0.15, away from 0 and 0.5 where the mirror line
  // at -Q would overlap the line.
  const LatticeModel model = test::FodoRing(7, false);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 0.0, 50, 50).failed);
  for (int n = 16; n <= 2048; n *= 2) {
    TuneSpectrum spectrum;
    Vector5 p = OffOrbit(setup, 1e-4, 0.0, 1e-4, 0.0);
    for (int i = 1; i <= n; ++i) {
      ASSERT_FALSE(setup.TrackOneTurn(p));
      spectrum.StoreTurn(i, p, setup.TrackPoint().orbit);
    }
    spectrum.SineWindow(n);
    ASSERT_TRUE(spectrum.Compute(n));
    spectrum.FindPeaks(n, 1e-6);
    const LineIdentification id =
        spectrum.IdentifyLines(n, 0.001, 0.05, setup.TuneX(), setup.TuneY(), setup.Periods());
    ASSERT_TRUE(id.inRange) << n;
    ASSERT_TRUE(id.tuneX && id.tuneY) << n;
    // The two-bin interpolation is exact for one windowed line; the leakage of the mirror line
    // at -Q leaves at most 0.004 bin here (measured 0.0025 bin at N = 16).
    EXPECT_NEAR(*id.tuneX, setup.TuneX(), 0.004 / n) << n;
    EXPECT_NEAR(*id.tuneY, setup.TuneY(), 0.004 / n) << n;
  }
}

// Determinant of the 4x4 Jacobian of one turn by finite differences.
double TurnJacobianDeterminant(const TrackingSetup& setup, const Vector5& at, double h) {
  Matrix5 j = Matrix5::Identity();
  for (int k = 0; k < 4; ++k) {
    Vector5 plus = at, minus = at;
    plus[k] += h;
    minus[k] -= h;
    setup.TrackOneTurn(plus);
    setup.TrackOneTurn(minus);
    Vector5 plus2 = at, minus2 = at;
    plus2[k] += 2.0 * h;
    minus2[k] -= 2.0 * h;
    setup.TrackOneTurn(plus2);
    setup.TrackOneTurn(minus2);
    // Five-point stencil: truncation of order h^4.
    for (int i = 0; i < 4; ++i) {
      j(i, k) = (8.0 * (plus[i] - minus[i]) - (plus2[i] - minus2[i])) / (12.0 * h);
    }
  }
  // det by LU: product of the pivots.
  Matrix5 lu = j;
  const LuDecomposition d = LuDecompose(4, lu);
  if (d.singular) return 0.0;
  double det = d.parity;
  for (int i = 0; i < 4; ++i) det *= lu(i, i);
  return det;
}

TEST(Tracking, OneTurnIsSymplectic) {
  const LatticeModel model = test::FodoRing(4, true);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.005, true, 1.25, 50, 50).failed);
  for (double a : {1e-4, 1e-3, 3e-3}) {
    const Vector5 at = OffOrbit(setup, a, 0.2 * a, 0.7 * a, -0.1 * a);
    // Five-point differences with h = 1e-6: truncation h^4 f^(5) and rounding eps x/h both stay
    // near 1e-11 for these polynomial maps.
    EXPECT_NEAR(TurnJacobianDeterminant(setup, at, 1e-6), 1.0, 1e-10) << a;
  }
}

TEST(Tracking, CourantSnyderInvariantIsKeptInALinearLattice) {
  const LatticeModel model = test::FodoRing(12, false);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 2.0, 50, 50).failed);
  const TrackPointValues& t = setup.TrackPoint();
  const auto invariant = [&t](const Vector5& p, int plane) {
    const double u = p[plane] - t.orbit[plane], up = p[plane + 1] - t.orbit[plane + 1];
    const double beta = plane == 0 ? t.betax : t.betay;
    const double alpha = plane == 0 ? t.alphax : t.alphay;
    return ((1.0 + alpha * alpha) / beta) * u * u + 2.0 * alpha * u * up + beta * up * up;
  };
  Vector5 p = OffOrbit(setup, 1e-5, 1e-6, -2e-5, 1e-6);
  const double wx = invariant(p, 0), wy = invariant(p, 2);
  for (int turn = 0; turn < 10000; ++turn) ASSERT_FALSE(setup.TrackOneTurn(p));
  EXPECT_NEAR(invariant(p, 0) / wx, 1.0, 1e-9);
  EXPECT_NEAR(invariant(p, 2) / wy, 1.0, 1e-9);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Particles on a grid that reaches beyond the dynamic aperture, some off momentum.
ParticleBatch Grid(const TrackingSetup& setup, int count) {
  ParticleBatch batch;
  for (int i = 0; i < count; ++i) {
    Vector5 p = OffOrbit(setup, 4e-4 * (i % 23), 0.0, 4e-4 * (i % 7), 1e-5 * (i % 3));
    p[4] = (i % 5 == 0) ? 0.01 : setup.Dpp();
    batch.Add(p);
  }
  return batch;
}

TEST(BatchTracking, EqualsTheOneParticlePathBitForBit) {
  const LatticeModel model = test::FodoRing(4, true, 100.0, -150.0);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, 0.0, 8, 4).failed);
  const int turns = 300;
  ParticleBatch batch = Grid(setup, 600);  // three blocks, the last one partly filled
  const ParticleBatch start = batch;
  ParallelOptions one;
  one.threads = 1;
  ASSERT_TRUE(TrackBatch(setup.Steps(), batch, turns, one));
  int lost = 0;
  for (int i = 0; i < batch.Size(); ++i) {
    Vector5 p = start.Particle(i);
    int turnLost = 0;
    for (int turn = 1; turn <= turns; ++turn) {
      if (setup.TrackOneTurn(p)) {
        turnLost = turn;
        break;
      }
    }
    ASSERT_EQ(batch.turnLost[static_cast<size_t>(i)], turnLost) << i;
    EXPECT_EQ(batch.turnsDone[static_cast<size_t>(i)], turnLost == 0 ? turns : turnLost - 1);
    const Vector5 q = batch.Particle(i);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(SameBits(p[k], q[k])) << i << " " << k;
    if (turnLost != 0) ++lost;
  }
  // The grid must test both kinds of particle.
  EXPECT_GT(lost, 50) << lost;
  EXPECT_LT(lost, batch.Size() - 50) << lost;
}

TEST(BatchTracking, AllThreadsGiveTheResultOfOneThread) {
  const LatticeModel model = test::FodoRing(4, true, 100.0, -150.0);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, 0.0, 8, 4).failed);
  ParticleBatch a = Grid(setup, 1100), b = a;
  ParallelOptions one, all;
  one.threads = 1;
  all.threads = 0;
  ASSERT_TRUE(TrackBatch(setup.Steps(), a, 200, one));
  ASSERT_TRUE(TrackBatch(setup.Steps(), b, 200, all));
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.xp, b.xp);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.yp, b.yp);
  EXPECT_EQ(a.turnLost, b.turnLost);
}

TEST(BatchTracking, StopFlagEndsTheRunAndMoreTurnsContinue) {
  const LatticeModel model = test::FodoRing(4, true);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 0.0, 50, 50).failed);
  ParticleBatch batch = Grid(setup, 10);
  std::atomic<bool> stop{true};
  ParallelOptions options;
  options.stop = &stop;
  EXPECT_FALSE(TrackBatch(setup.Steps(), batch, 100, options));
  for (int done : batch.turnsDone) EXPECT_EQ(done, 0);

  // 40 + 60 turns in two runs equal 100 turns in one.
  ParticleBatch whole = Grid(setup, 10), parts = whole;
  ASSERT_TRUE(TrackBatch(setup.Steps(), whole, 100));
  ASSERT_TRUE(TrackBatch(setup.Steps(), parts, 40));
  ASSERT_TRUE(TrackBatch(setup.Steps(), parts, 60));
  EXPECT_EQ(whole.x, parts.x);
  EXPECT_EQ(whole.turnLost, parts.turnLost);
  EXPECT_EQ(whole.turnsDone, parts.turnsDone);
}

TEST(Tracking, LostParticleEndsTheTurnWhereItLeavesTheAperture) {
  const LatticeModel model = test::FodoRing(12, false);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, 0.0, 5, 5).failed);
  Vector5 p = OffOrbit(setup, 4.9e-3, 0.0, 0.0, 0.0);
  int turn = 0;
  while (turn < 100 && !setup.TrackOneTurn(p)) ++turn;
  ASSERT_LT(turn, 100);
  EXPECT_GT(p[0] * p[0] + p[2] * p[2], 25e-6);  // last coordinates are outside 5 mm
  Vector5 far = OffOrbit(setup, std::nan(""), 0.0, 0.0, 0.0);
  EXPECT_TRUE(setup.TrackOneTurn(far));  // not finite counts as lost
}

}  // namespace
}  // namespace zan
