// The dynamic-aperture run: on a linear ring the surviving cells are those inside the linear
// acceptance of the apertures; results do not depend on the thread count; a stop ends the run
// within a turn and keeps the finished cells; the acceptance curve and momentum scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/tracking/tracking_lattices.h"
#include "tracking/aperture/da_study.h"

namespace zan {
namespace {

DaSettings GlobalApertures(double ax, double ay, int turns) {
  DaSettings s;
  s.elementApertures = false;
  s.aperxMm = ax;
  s.aperyMm = ay;
  s.turns = turns;
  return s;
}

// Where a cell lies against the linear acceptance of the apertures: the particle's total
// invariant J = Jx + Jy over the coupled acceptance for its share r = Jy/J, the largest
// invariant whose ellipses fit the apertures at every element (below 1 inside, above 1 outside).
// The angles at the tip of the ellipse make J = x^2/beta per plane.
double AcceptanceRatio(const DaStudy& study, const DaTestPoint& p) {
  const DaSettings& s = study.Settings();
  const TrackPointValues& t = study.Setup().TrackPoint();
  const double x = p.h / 1000.0, y = p.v / 1000.0;
  const double jx = x * x / t.betax, jy = y * y / t.betay;
  if (jx + jy == 0.0) return 0.0;
  const double h = study.Setup().CoupledAcceptance(false, jy / (jx + jy), s.aperxMm, s.aperyMm);
  return (jx + jy) / h;
}

TEST(DaStudy, LinearRingSurvivesExactlyInsideTheLinearAcceptance) {
  for (const auto& [ax, ay] : {std::pair{12.0, 8.0}, std::pair{30.0, 30.0}, std::pair{6.0, 20.0}}) {
    const DaStudy study(test::FodoRing(6, false), GlobalApertures(ax, ay, 1000));
    DaGrid grid = study.DefaultGrid();
    ASSERT_EQ(grid.points.size(), 33u * 17u);
    ASSERT_TRUE(study.Run(grid, {}));
    int inside = 0, outside = 0;
    for (const DaTestPoint& p : grid.points) {
      ASSERT_TRUE(p.done);
      const double q = AcceptanceRatio(study, p);
      if (q < 0.99) {
        EXPECT_FALSE(p.lost) << p.h << " " << p.v << " ratio " << q;
        ++inside;
      } else if (q > 1.01) {
        EXPECT_TRUE(p.lost) << p.h << " " << p.v << " ratio " << q;
        ++outside;
      }
    }
    EXPECT_GT(inside, 50);
    EXPECT_GT(outside, 50);
  }
}

TEST(DaStudy, SameResultWithOneAndTwoThreadsInEveryPlane) {
  for (const DaPlane plane : {DaPlane::kXY, DaPlane::kXDpp, DaPlane::kDppY}) {
    DaSettings s = GlobalApertures(30.0, 30.0, 300);
    s.plane = plane;
    s.dppRange = 0.05;
    const DaStudy study(test::FodoRing(6, true), s);
    DaGrid one = study.DefaultGrid(), two = study.DefaultGrid();
    ASSERT_TRUE(study.Run(one, {1, nullptr, {}}));
    ASSERT_TRUE(study.Run(two, {2, nullptr, {}}));
    int lost = 0;
    for (size_t k = 0; k < one.points.size(); ++k) {
      EXPECT_EQ(one.points[k].lost, two.points[k].lost) << k;
      lost += one.points[k].lost;
    }
    // Both kinds of cells occur, so the comparison means something.
    EXPECT_GT(lost, 0) << static_cast<int>(plane);
    EXPECT_LT(lost, static_cast<int>(one.points.size())) << static_cast<int>(plane);
  }
}

TEST(DaStudy, StopKeepsFinishedCellsAndMarksTheResultNotValid) {
  const DaStudy study(test::FodoRing(6, true), GlobalApertures(30.0, 30.0, 2000));
  DaGrid full = study.DefaultGrid();
  ASSERT_TRUE(study.Run(full, {2, nullptr, {}}));
  DaGrid part = study.DefaultGrid();
  std::atomic<bool> stop{false};
  DaRunOptions options{2, &stop, [&stop](const std::vector<DaCellResult>&, int done, int) {
                         if (done >= 100) stop = true;
                       }};
  EXPECT_FALSE(study.Run(part, options));
  int done = 0;
  for (size_t k = 0; k < part.points.size(); ++k) {
    if (!part.points[k].done) continue;
    ++done;
    EXPECT_EQ(part.points[k].lost, full.points[k].lost) << k;
  }
  EXPECT_GE(done, 100);
  EXPECT_LT(done, static_cast<int>(part.points.size()));
}

TEST(DaStudy, StopEndsAParticleTrackedWithoutTurnLimit) {
  // Turns below 1: every particle runs until it is lost or the run is stopped; the inner
  // cells of a linear ring are never lost, so only the stop ends the run.
  const DaStudy study(test::FodoRing(6, false), GlobalApertures(12.0, 8.0, 0));
  DaGrid grid = study.DefaultGrid();
  std::atomic<bool> stop{false};
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const bool valid = study.Run(grid, {2, &stop, {}});
  stopper.join();
  EXPECT_FALSE(valid);
  for (const DaTestPoint& p : grid.points) {
    if (AcceptanceRatio(study, p) < 0.99) {
      EXPECT_FALSE(p.done);
    }
    if (p.done) {
      EXPECT_TRUE(p.lost);
    }
  }
}

TEST(DaStudy, AcceptanceCurveEndsAtTheSinglePlaneAcceptances) {
  const DaStudy study(test::FodoRing(6, false), GlobalApertures(12.0, 8.0, 10));
  const std::vector<AcceptanceCurvePoint>& c = study.Curve();
  ASSERT_EQ(c.size(), 41u);
  const TrackPointValues& t = study.Setup().TrackPoint();
  EXPECT_NEAR(c.front().x, 1000.0 * std::sqrt(study.Setup().Acceptance().ax * t.betax), 1e-9);
  EXPECT_NEAR(c.front().y, 0.0, 1e-12);
  EXPECT_NEAR(c.back().x, 0.0, 1e-6);
  EXPECT_NEAR(c.back().y, 1000.0 * std::sqrt(study.Setup().Acceptance().ay * t.betay), 1e-9);
  for (size_t i = 1; i < c.size(); ++i) {
    EXPECT_LE(c[i].x, c[i - 1].x + 1e-12);
    EXPECT_GE(c[i].y, c[i - 1].y - 1e-12);
  }
  // The horizontal plot range is 1.2 times the first point about the closed orbit.
  EXPECT_NEAR(study.HorizontalAxis().max, 1.2 * c.front().x, 1e-9);
  EXPECT_NEAR(study.VerticalAxis().max, 1.2 * c.back().y, 1e-9);
}

TEST(DaStudy, MomentumScanSamplesAndOrbit) {
  DaSettings s = GlobalApertures(12.0, 8.0, 10);
  s.plane = DaPlane::kXDpp;
  s.dppRange = 0.01;
  const DaStudy study(test::FodoRing(6, false), s);
  const std::vector<LinearApertureSample>& scan = study.MomentumScan();
  ASSERT_EQ(scan.size(), 21u);
  const TrackPointValues& t = study.Setup().TrackPoint();
  for (int i = 0; i < 21; ++i) {
    const LinearApertureSample& p = scan[static_cast<size_t>(i)];
    EXPECT_NEAR(p.dpp, (i - 10) / 10.0 * 0.01, 1e-15);
    EXPECT_EQ(p.status, ApertureSampleStatus::kSolved) << i;
    // The orbit follows the linear dispersion to first order in dp/p.
    EXPECT_NEAR(p.xco, t.dx * p.dpp, 0.05 * std::abs(t.dx * p.dpp) + 1e-12) << i;
  }
  EXPECT_NEAR(scan[10].x, std::sqrt(study.Setup().Acceptance().ax * t.betax), 1e-12);
  EXPECT_NEAR(scan[10].y, std::sqrt(study.Setup().Acceptance().ay * t.betay), 1e-12);
  EXPECT_EQ(study.CellsH(), 33);
  EXPECT_EQ(study.CellsV(), 9);
  EXPECT_NEAR(study.VerticalAxis().min, -1.0, 1e-15);
}

TEST(DaStudy, StartVectorAtTheTipOfTheEllipseAboutTheDispersionOrbit) {
  TrackPointValues t;
  t.betax = 4.0;
  t.alphax = -1.5;
  t.betay = 2.0;
  t.alphay = 0.5;
  t.dx = 0.3;
  t.dxp = 0.02;
  DaSettings s;
  s.plane = DaPlane::kXDpp;
  DaTestPoint p;
  p.h = 2.0;   // mm
  p.v = -1.0;  // %
  const Vector5 v = DaStartVector(s, p, t);
  EXPECT_DOUBLE_EQ(v[0], 0.002);
  EXPECT_DOUBLE_EQ(v[4], -0.01);
  EXPECT_DOUBLE_EQ(v[2], 0.0);
  EXPECT_NEAR(v[1], (0.3 * -0.01 - 0.002) * -1.5 / 4.0 + 0.02 * -0.01, 1e-18);
  EXPECT_DOUBLE_EQ(v[3], 0.0);
  s.plane = DaPlane::kXY;
  s.dppOffset = 0.005;
  p.v = 3.0;
  const Vector5 w = DaStartVector(s, p, t);
  EXPECT_DOUBLE_EQ(w[2], 0.003);
  EXPECT_DOUBLE_EQ(w[4], 0.005);
  EXPECT_NEAR(w[3], -0.003 * 0.5 / 2.0, 1e-18);
}

}  // namespace
}  // namespace zan
