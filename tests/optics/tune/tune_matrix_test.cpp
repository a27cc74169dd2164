// The tune matrix on the example ring: the measured response against first-order
// perturbation theory, setting the tunes, and the path without a periodic solution.
#include "optics/tune/tune_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "core/files/lattice_reader.h"
#include "optics/output/fine_sampling.h"

namespace zan {
namespace {

const std::filesystem::path kExample = std::filesystem::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

struct Ring {
  LatticeModel model;
  OpticsSession session;
  MessageLog log;
  bool Load() {
    if (!ReadLatticeFile(kExample, model, log) || model.LatticeCount() == 0) return false;
    SelectStart(session.options, model, kStartPeriodic);
    AllocateOpticsTable(session.table, model);
    return !OpticsRun(session, model, 0).AnyFailed();
  }
};

// First-order theory: a relative change eps of all quadrupoles of one sign moves the tunes by
// dQx = +eps/(4 pi) sum k int betax ds, dQy = -eps/(4 pi) sum k int betay ds (ring: times NPER).
TuneResponseMatrix PerturbationResponse(const Ring& ring) {
  const LatticeModel& m = ring.model;
  FineSamplingOptions sampling;
  sampling.sMin = 0.0;
  sampling.sMax = ring.session.table.columns[0].back()[kRowS];
  sampling.ds = 0.002;
  const std::vector<SamplePoint> pts = FineSampling(ring.session.table, 0, m, false, sampling);
  TuneResponseMatrix r{};
  const std::vector<OpticsRow>& rows = ring.session.table.columns[0];
  for (int j = 1; j <= m.LatticeCount(); ++j) {
    const Element& e = m.latticeElements[static_cast<size_t>(m.lattice[static_cast<size_t>(j)].element)];
    if (e.kind != kQuadrupole || e.quad.k == 0.0) continue;
    const double s0 = rows[static_cast<size_t>(j - 1)][kRowS] - 1e-12;
    const double s1 = rows[static_cast<size_t>(j)][kRowS] + 1e-12;
    double ix = 0.0, iy = 0.0;
    for (size_t i = 1; i < pts.size(); ++i) {
      if (pts[i - 1].s < s0 || pts[i].s > s1) continue;
      const double ds = pts[i].s - pts[i - 1].s;
      ix += 0.5 * ds * (pts[i - 1].betax + pts[i].betax);
      iy += 0.5 * ds * (pts[i - 1].betay + pts[i].betay);
    }
    const int f = e.quad.k > 0.0 ? 0 : 1;
    r[0][f] += m.glob.periods * e.quad.k * ix / (4.0 * std::numbers::pi);
    r[1][f] -= m.glob.periods * e.quad.k * iy / (4.0 * std::numbers::pi);
  }
  return r;
}

TEST(TuneMatrix, ResponseIsThatOfFirstOrderTheoryAndInverts) {
  Ring ring;
  ASSERT_TRUE(ring.Load());
  const std::array<double, 2> q0 = CurrentTunes(ring.session.table);
  const double kqf1 = ring.model.latticeElements[static_cast<size_t>(ElementIndex(ring.model.latticeElements, "QF1"))].quad.k;
  TuneMatrix tm;
  const TuneMatrixResult& r = tm.Measure(ring.session, ring.model, 1e-6);
  ASSERT_TRUE(r.valid);
  EXPECT_GT(tm.FocusingCount(), 0);
  EXPECT_GT(tm.DefocusingCount(), 0);
  EXPECT_DOUBLE_EQ(r.qx0, q0[0]);
  EXPECT_DOUBLE_EQ(r.qy0, q0[1]);
  // The strengths are back and the optics show them again.
  EXPECT_EQ(ring.model.latticeElements[static_cast<size_t>(ElementIndex(ring.model.latticeElements, "QF1"))].quad.k, kqf1);
  EXPECT_NEAR(CurrentTunes(ring.session.table)[0], q0[0], 1e-12);

  // Tunes are exact to ~1e-13, so the differences to ~1e-7; the trapezoid over 2 mm steps
  // inside the quadrupoles is good to ~1e-6 relative. 1e-4 relative leaves a margin of ten.
  const TuneResponseMatrix theory = PerturbationResponse(ring);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      ASSERT_GT(std::fabs(theory[i][j]), 1.0);
      EXPECT_NEAR(r.response[i][j], theory[i][j], 1e-4 * std::fabs(theory[i][j])) << i << j;
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      const double product = r.response[i][0] * r.inverse[0][j] + r.response[i][1] * r.inverse[1][j];
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

TEST(TuneMatrix, SetReachesTheAskedTunesAndResetRestores) {
  Ring ring;
  ASSERT_TRUE(ring.Load());
  TuneMatrix tm;
  ASSERT_TRUE(tm.Measure(ring.session, ring.model, 1e-6).valid);
  const double qx0 = tm.Result().qx0;
  const double qy0 = tm.Result().qy0;
  const std::vector<Element> before = ring.model.latticeElements;
  for (const auto& [dqx, dqy] : {std::pair{0.01, -0.02}, std::pair{-0.05, 0.03}}) {
    ASSERT_TRUE(tm.Set(ring.session, ring.model, qx0 + dqx, qy0 + dqy, ring.log));
    const std::array<double, 2> q = CurrentTunes(ring.session.table);
    EXPECT_NEAR(q[0], qx0 + dqx, 1e-6);
    EXPECT_NEAR(q[1], qy0 + dqy, 1e-6);
  }
  tm.Reset(ring.session, ring.model);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ring.model.latticeElements[i].quad.k, before[i].quad.k);
  EXPECT_NEAR(CurrentTunes(ring.session.table)[0], qx0, 1e-12);
  EXPECT_NEAR(CurrentTunes(ring.session.table)[1], qy0, 1e-12);
}

TEST(TuneMatrix, WithoutPeriodicSolutionWarnsAndRestores) {
  Ring ring;
  ASSERT_TRUE(ring.Load());
  CollectingLogSink captured;
  ring.log.SetSink(&captured);
  TuneMatrix tm;
  ASSERT_TRUE(tm.Measure(ring.session, ring.model, 1e-6).valid);
  const std::vector<Element> before = ring.model.latticeElements;
  // Far beyond the stable range of the cells.
  EXPECT_FALSE(tm.Set(ring.session, ring.model, tm.Result().qx0 + 12.0, tm.Result().qy0, ring.log));
  ASSERT_FALSE(captured.lines.empty());
  EXPECT_NE(captured.lines.back().find("TuneMatrix: no periodic solution"), std::string::npos);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ring.model.latticeElements[i].quad.k, before[i].quad.k);
  EXPECT_TRUE(ring.model.flags.periodicFound);
  EXPECT_NEAR(CurrentTunes(ring.session.table)[0], tm.Result().qx0, 1e-12);
}

TEST(TuneMatrix, NeedsBothFamilies) {
  Ring ring;
  ASSERT_TRUE(ring.Load());
  for (Element& e : ring.model.latticeElements) {
    if (e.kind == kQuadrupole && e.quad.k < 0.0) e.quad.k = 0.0;
  }
  TuneMatrix tm;
  EXPECT_FALSE(tm.Measure(ring.session, ring.model, 1e-6).valid);
  EXPECT_EQ(tm.DefocusingCount(), 0);
  EXPECT_FALSE(tm.Set(ring.session, ring.model, 1.0, 1.0, ring.log));
}

}  // namespace
}  // namespace zan
