// The reduction of a period to kick records: record counts, the track-point record and split,
// the limiting-aperture records, and the product of the record matrices against the optics.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/matrix5_ops.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/optics_state.h"
#include "tests/tracking/tracking_lattices.h"
#include "tracking/core/kick_sequence.h"
#include "tracking/core/tracking_setup.h"

namespace zan {
namespace {

// Product of all record matrices against the one-pass matrix of the optics at dpp.
void ExpectProductIsPeriodMatrix(const LatticeModel& model, const KickSequence& seq, double dpp) {
  Matrix5 product = Matrix5::Identity();
  for (const KickRecord& r : seq.records) MatMulUncoupled(product, r.matrix, product);
  OpticsState st;
  for (int j = 1; j <= model.LatticeCount(); ++j) ApplyElement(st, model, j, 0, dpp);
  for (int i : {0, 1, 2, 3}) {
    for (int k : {0, 1, 2, 3, 4}) {
      if ((i < 2) != (k < 2) && k != 4) continue;
      // A few roundings per element product.
      EXPECT_NEAR(product(i, k), st.accumulatedMatrix(i, k), 1e-12) << i << "," << k;
    }
  }
}

TEST(KickSequence, LinearLatticeHasOneRecordPerPeriodPlusExtras) {
  const LatticeModel model = test::FodoRing(12, false);
  const KickSequence none = BuildKickSequence(model, 0.0, 0.0, {});
  ASSERT_EQ(none.records.size(), 1u);
  EXPECT_EQ(none.trackPointIndex, -1);  // track point 0, first element of non-zero length
  ExpectProductIsPeriodMatrix(model, none, 0.0);

  const KickSequence limited = BuildKickSequence(model, 0.0, 0.01, {3, 6, 0.02, 0.015});
  ASSERT_EQ(limited.records.size(), 3u);
  EXPECT_DOUBLE_EQ(limited.records[0].apertureX, 0.02);
  EXPECT_DOUBLE_EQ(limited.records[0].apertureY, kUnlimitedAperture);
  EXPECT_DOUBLE_EQ(limited.records[1].apertureX, kUnlimitedAperture);
  EXPECT_DOUBLE_EQ(limited.records[1].apertureY, 0.015);
  ExpectProductIsPeriodMatrix(model, limited, 0.01);
}

TEST(KickSequence, TrackPointAtElementEndAndInside) {
  const LatticeModel model = test::FodoRing(1, false);
  // 0.3 m is the end of QF: a record there, no split.
  const KickSequence atEnd = BuildKickSequence(model, 0.3, 0.0, {});
  ASSERT_EQ(atEnd.records.size(), 2u);
  EXPECT_EQ(atEnd.trackPointIndex, 0);
  OpticsState st;
  ApplyElement(st, model, 1, 0, 0.0);
  EXPECT_EQ(atEnd.records[0].matrix, st.accumulatedMatrix);

  // Inside the first bend (0.8 .. 1.8 m) and inside QF: split, the product stays the period.
  for (double s : {1.25, 0.1, 4.5}) {
    const KickSequence inside = BuildKickSequence(model, s, 0.005, {});
    ASSERT_EQ(inside.records.size(), 2u) << s;
    EXPECT_EQ(inside.trackPointIndex, 0);
    ExpectProductIsPeriodMatrix(model, inside, 0.005);
  }
}

TEST(KickSequence, SextupoleSlicesGiveKickRecords) {
  const LatticeModel model = test::FodoRing(1, true);
  const double dpp = 0.02;
  const KickSequence seq = BuildKickSequence(model, 0.0, dpp, {});
  ASSERT_EQ(seq.records.size(), 5u);  // 2 + 2 slice kicks and the lattice end
  EXPECT_EQ(seq.records[0].type, kKickSextupole);
  EXPECT_DOUBLE_EQ(seq.records[0].strength, 30.0 * 0.2 / 2 / (1.0 + dpp));
  EXPECT_DOUBLE_EQ(seq.records[2].strength, -40.0 * 0.2 / 2 / (1.0 + dpp));
  EXPECT_EQ(seq.records[4].type, kKickNone);
  ExpectProductIsPeriodMatrix(model, seq, dpp);
}

TEST(KickSequence, MultipolesAndCorrectors) {
  test::LineBuilder b(3.0, 1);
  b.Place(test::Drift("D", 1.0));
  b.Place(test::Multipole("OCT", 4, 100.0));
  b.Place(test::Multipole("DIP", 1, 1e-4));
  b.Place(test::HCorrector("CH", 2e-4));
  b.Place(test::HCorrector("CH0", 1e-11));
  b.Place(test::VCorrector("CV", 1e-3));
  const KickSequence seq = BuildKickSequence(b.Model(), 0.0, 0.0, {});
  ASSERT_EQ(seq.records.size(), 4u);
  EXPECT_EQ(seq.records[0].type, 4);
  EXPECT_EQ(seq.records[1].type, kKickCorrector);
  EXPECT_DOUBLE_EQ(seq.records[1].strength, -1e-4);  // the optics' dipole kick x' -= k
  EXPECT_EQ(seq.records[2].type, kKickCorrector);
  EXPECT_DOUBLE_EQ(seq.records[2].strength, 2e-4);
}

TEST(TrackingSetup, TurnPassesTheRecordsPTimes) {
  // With P = 12 a turn is 12 passes: the ring matrix is the 12th power of the period matrix.
  const LatticeModel model = test::FodoRing(12, false);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 0.0, 50, 50).failed);
  EXPECT_EQ(setup.Steps().periods, 12);
  Matrix5 period = Matrix5::Identity();
  for (const KickRecord& r : setup.Sequence().records) MatMulUncoupled(period, r.matrix, period);
  Matrix5 ring = Matrix5::Identity();
  for (int p = 0; p < 12; ++p) MatMulUncoupled(ring, period, ring);
  Vector5 particle{{1e-4, 2e-5, -3e-4, 1e-5, 0.0}};
  const Vector5 expected = MatVecUncoupled(ring, particle);
  EXPECT_FALSE(setup.TrackOneTurn(particle));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(particle[i], expected[i], 1e-16) << i;  // roundings of 12 products
}

}  // namespace
}  // namespace zan
