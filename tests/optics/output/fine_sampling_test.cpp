// Optics sampled inside elements: consistency with the table at element ends, closed form
// inside a drift, slice counts and the plot range.
#include "optics/output/fine_sampling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "optics/solution/optics_run.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;

struct Sampled {
  LatticeModel model;
  OpticsSession session;
};

// A line with every sampled kind and a kicker, from given start values and orbit.
Sampled SampledCell(double orbitX = 0.0) {
  LineBuilder b(2.0);
  Element bend = test::Bend("B", 1.0, 0.15, -0.2, 0.05, 0.07);
  bend.bend.gap = 0.03;
  bend.bend.k1in = 0.5;
  b.Place(test::Quadrupole("QF", 0.3, 1.3))     // 1
      .Place(test::Drift("D", 0.5))                // 2
      .Place(bend)                                 // 3
      .Place(test::Sextupole("S", 0.2, 30.0, 3))   // 4
      .Place(test::Kicker("K", 0.3, 0.0, 0.0, 0.0, 1))  // 5
      .Place(test::Combined("C", 0.6, 0.1, -0.5, 8.0, 2))  // 6
      .Place(test::Solenoid("SO", 0.3, 0.2))       // 7
      .Place(test::Quadrupole("QD", 0.3, -1.3))    // 8
      .Place(test::Undulator("U", 0.4, 0.05, 0.8, 0.01))  // 9
      .Place(test::Drift("D", 0.5));               // 10
  Sampled s{b.Model(), {}};
  test::SetInitialTwiss(s.model, 6.0, -0.8, 3.0, 0.5, 0.3, 0.02);
  s.model.glob.initialOptics.orbitInitial = {orbitX, 0.0, 0.0, 0.0};
  s.session.state.nonlinearKicks = true;
  AllocateOpticsTable(s.session.table, s.model);
  SelectStart(s.session.options, s.model, kStartInitial);
  OpticsRun(s.session, s.model, 0);
  return s;
}

// An orbit offset is left out here: the dispersion it induces in a gradient is the response to
// the orbit's angle change over the whole element, which does not add up over pieces.
TEST(FineSampling, ElementEndsMatchTheTable) {
  Sampled s = SampledCell();
  const auto& rows = s.session.table.columns[0];
  const double length = rows.back()[kRowS];
  const std::vector<SamplePoint> points =
      FineSampling(s.session.table, 0, s.model, true, {0.0, length, 0.05, true});
  ASSERT_FALSE(points.empty());
  // The last point of each element is its exit, before a bend's exit edge acts; the points
  // come element by element, so the first point at an element's exit s is its own.
  for (int j = 1; j <= s.model.LatticeCount(); ++j) {
    const int kind = s.model.latticeElements[static_cast<size_t>(s.model.lattice[j].element)].kind;
    if (kind == kKicker) continue;
    const double sEnd = rows[j][kRowS];
    const SamplePoint* last = nullptr;
    for (const SamplePoint& p : points) {
      if (std::abs(p.s - sEnd) < 1e-12) {
        last = &p;
        break;
      }
    }
    ASSERT_NE(last, nullptr) << j;
    // Same maps split into pieces: rounding of the split lengths only.
    constexpr double kRel = 1e-11;
    EXPECT_NEAR(last->betax, rows[j][kRowBetaX], kRel * rows[j][kRowBetaX]) << j;
    EXPECT_NEAR(last->betay, rows[j][kRowBetaY], kRel * rows[j][kRowBetaY]) << j;
    EXPECT_NEAR(last->etax, rows[j][kRowEtaX], 1e-12) << j;
    EXPECT_NEAR(last->orbitX, rows[j][kRowOrbitX], 1e-15) << j;
    if (kind != kBending) {
      EXPECT_NEAR(last->alphax, rows[j][kRowAlphaX], 1e-11) << j;
      EXPECT_NEAR(last->etaxp, rows[j][kRowEtaXP], 1e-12) << j;
    }
  }
}

TEST(FineSampling, InsideADriftBetaIsAParabola) {
  Sampled s = SampledCell();
  const auto& rows = s.session.table.columns[0];
  const double s0 = rows[1][kRowS];  // drift D from 0.3 to 0.8
  const std::vector<SamplePoint> points =
      FineSampling(s.session.table, 0, s.model, true, {s0, s0 + 0.5, 0.1, true});
  const double beta0 = rows[1][kRowBetaX], alpha0 = rows[1][kRowAlphaX];
  const double gamma0 = (1 + alpha0 * alpha0) / beta0;
  // The neighbours touch the range with their ends (a visible length of 0, two points each);
  // beta is continuous there, so every point lies on the drift's parabola.
  int interior = 0;
  for (const SamplePoint& p : points) {
    const double u = p.s - s0;
    EXPECT_NEAR(p.betax, beta0 - 2 * alpha0 * u + gamma0 * u * u, 1e-12 * beta0) << u;
    if (u > 1e-9 && u < 0.5 - 1e-9) ++interior;
  }
  EXPECT_EQ(interior, 5);  // trunc(0.5 / 0.1) + 1 = 6 slices of the drift
}

TEST(FineSampling, OrbitThroughSextupoleSlicesMatchesTheTable) {
  Sampled s = SampledCell(1e-3);
  const auto& rows = s.session.table.columns[0];
  const std::vector<SamplePoint> points =
      FineSampling(s.session.table, 0, s.model, true, {rows[3][kRowS], rows[4][kRowS], 0.01, true});
  ASSERT_FALSE(points.empty());
  const SamplePoint& exit = points.back();
  EXPECT_NEAR(exit.s, rows[4][kRowS], 1e-12);
  EXPECT_NEAR(exit.orbitX, rows[4][kRowOrbitX], 1e-16);
  EXPECT_NEAR(exit.betax, rows[4][kRowBetaX], 1e-11 * rows[4][kRowBetaX]);
  EXPECT_NE(rows[4][kRowOrbitXP], 0.0);  // the sextupole did kick
}

TEST(FineSampling, SlicesTheVisiblePartOfEachElement) {
  Sampled s = SampledCell();
  const auto& rows = s.session.table.columns[0];
  // Range from inside the quadrupole QF to inside the drift D: QF shows 0.1 m, D 0.25 m.
  const double from = 0.2, to = 0.55;
  const std::vector<SamplePoint> points =
      FineSampling(s.session.table, 0, s.model, true, {from, to, 0.04, true});
  // QF: trunc(0.1 / 0.04) + 1 = 3 slices, 4 points; D: trunc(0.25 / 0.04) + 1 = 7 slices.
  ASSERT_EQ(points.size(), 4u + 8u);
  EXPECT_DOUBLE_EQ(points.front().s, from);
  EXPECT_DOUBLE_EQ(points[3].s, rows[1][kRowS]);
  EXPECT_DOUBLE_EQ(points.back().s, to);
}

TEST(FineSampling, KickersAndDisabledSamplingAddNoPoints) {
  Sampled s = SampledCell();
  const auto& rows = s.session.table.columns[0];
  const double k0 = rows[4][kRowS], k1 = rows[5][kRowS];
  const std::vector<SamplePoint> kicker =
      FineSampling(s.session.table, 0, s.model, true, {k0 + 0.01, k1 - 0.01, 0.01, true});
  EXPECT_TRUE(kicker.empty());
  const std::vector<SamplePoint> off =
      FineSampling(s.session.table, 0, s.model, true, {0.0, 10.0, 0.01, false});
  EXPECT_TRUE(off.empty());
}

// Two drifts of 1e308 m: the lattice length overflows to infinity, so does the resolution of a
// whole-lattice range, and the step count of the elements beyond the overflow is inf / inf.
// Each such element is sampled in one slice (two points) instead of a step count from NaN.
TEST(FineSampling, OverflowingLatticeLengthGivesOneSlicePerElement) {
  LineBuilder b(1.0);
  b.Place(test::Drift("D", 1e308)).Place(test::Drift("D", 1e308)).Place(test::Quadrupole("Q", 0.1, 1.0));
  LatticeModel& model = b.Model();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartInitial);
  OpticsRun(session, model, 0);
  const double length = session.table.columns[0].back()[kRowS];
  ASSERT_TRUE(std::isinf(length));
  const std::vector<SamplePoint> points =
      FineSampling(session.table, 0, model, false, {0.0, length, length / 2000.0, true});
  EXPECT_EQ(points.size(), 3u * 2u);
}

}  // namespace
}  // namespace zan
