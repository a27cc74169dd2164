// The orbit of single correctors against the textbook response of a closed orbit and of a
// transfer line (beta and phase from the linear optics), and the response matrix of the orbit
// study against finite differences of the orbit itself.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "studies/orbit/orbit_study.h"

namespace zan {
namespace {

constexpr double kPi = std::numbers::pi;

// A ring of four FODO cells with per-position monitors and correctors (MON, CH, CV) and a
// monitor BPM whose one element sits at four positions (the study gives each its own).
constexpr const char* kRing =
    "BetaX = 5; BetaY = 3; AlphaX = 0.4; AlphaY = -0.2;"
    "D: Drift, L = 0.5; QF: Quadrupole, L = 0.2, K = 1.3; QD: Quadrupole, L = 0.2, K = -1.2;"
    "B: Bending, L = 1.0, T = 22.5; MON: Monitor; CH: H-Corrector; CV: V-Corrector; BPM: Monitor;"
    "CELL: QF, MON, CH, D, B, D, CV, QD, MON, D, B, BPM, D;"
    "RING: 4*CELL;";

LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  EXPECT_GT(model.LatticeCount(), 0);
  return model;
}

// Beta [m] and phase [rad] of each position from the optics with the given start.
struct Optics {
  std::vector<double> beta[2], mu[2];
  double tune[2] = {0.0, 0.0};
};
Optics LinearOptics(LatticeModel model, int start) {
  OpticsSession session;
  SelectStart(session.options, model, start);
  EXPECT_FALSE(OpticsRun(session, model, 0).AnyFailed());
  Optics o;
  for (const OpticsRow& r : session.table.columns[0]) {
    o.beta[0].push_back(r[kRowBetaX]);
    o.beta[1].push_back(r[kRowBetaY]);
    o.mu[0].push_back(2.0 * kPi * r[kRowPhaseX]);
    o.mu[1].push_back(2.0 * kPi * r[kRowPhaseY]);
  }
  o.tune[0] = session.table.columns[0].back()[kRowPhaseX];
  o.tune[1] = session.table.columns[0].back()[kRowPhaseY];
  return o;
}

double Textbook(const Optics& o, int plane, int bpm, int corrector, bool periodic) {
  const auto& beta = o.beta[plane];
  const auto& mu = o.mu[plane];
  const double root = std::sqrt(beta[static_cast<size_t>(bpm)] * beta[static_cast<size_t>(corrector)]);
  const double dmu = mu[static_cast<size_t>(bpm)] - mu[static_cast<size_t>(corrector)];
  if (!periodic) return bpm >= corrector ? root * std::sin(dmu) : 0.0;
  const double piQ = kPi * o.tune[plane];
  return root * std::cos(std::abs(dmu) - piQ) / (2.0 * std::sin(piQ));
}

struct StartCase {
  const char* name;
  int start;
  bool periodic;
};
class OrbitResponseStart : public ::testing::TestWithParam<StartCase> {};

// A kick of 0.1 mrad from each corrector alone: the orbit at every monitor against the textbook
// response. The orbit is linear in the kick, so the agreement is that of the optics (1e-9);
// 1 % of the largest orbit is the demand.
TEST_P(OrbitResponseStart, SingleCorrectorOrbitIsTheTextbookResponse) {
  const StartCase c = GetParam();
  LatticeModel model = Read(kRing);
  const Optics optics = LinearOptics(model, c.start);
  OrbitStudy study(model, OrbitMode::kOrbit);
  ASSERT_TRUE(study.SelectStart(c.start));
  const OrbitDevices& d = study.Devices();
  ASSERT_EQ(d.bpms.size(), 12u);
  ASSERT_EQ(d.usedBpms.size(), 12u);
  ASSERT_EQ(d.correctors.size(), 8u);
  constexpr double kKick = 1e-4;
  for (const OrbitCorrector& corrector : d.correctors) {
    model.latticeElements[static_cast<size_t>(corrector.element)].corrector.kick = kKick;
    study.Run();
    ASSERT_FALSE(study.OrbitFailed());
    double largest = 0.0, worst = 0.0;
    for (const OrbitBpm& bpm : d.bpms) {
      const double orbit = study.Orbit()[static_cast<size_t>(bpm.position)][corrector.plane == 0 ? kRowOrbitX : kRowOrbitY];
      const double want = kKick * Textbook(optics, corrector.plane, bpm.position, corrector.position, c.periodic);
      largest = std::max(largest, std::abs(want));
      worst = std::max(worst, std::abs(orbit - want));
    }
    EXPECT_GT(largest, 1e-5);
    EXPECT_LT(worst, 1e-6 * largest) << "corrector at " << corrector.position;
    model.latticeElements[static_cast<size_t>(corrector.element)].corrector.kick = 0.0;
  }
}

// The response matrix the correction uses against the orbit change of a small kick of each
// used corrector (finite differences), within 1 % of the largest element.
TEST_P(OrbitResponseStart, ResponseMatrixEqualsFiniteDifferences) {
  const StartCase c = GetParam();
  LatticeModel model = Read(kRing);
  OrbitStudy study(model, OrbitMode::kOrbit);
  ASSERT_TRUE(study.SelectStart(c.start));
  ASSERT_EQ(study.EnsureResponse(), ResponseStatus::kOk);
  const OrbitResponse& r = study.Response();
  EXPECT_EQ(r.periodic, c.periodic);
  constexpr double kKick = 1e-5;
  for (int plane = 0; plane < 2; ++plane) {
    const OrbitResponsePlane& p = r.planes[static_cast<size_t>(plane)];
    const OrbitDevices& d = study.Devices();
    ASSERT_EQ(p.rows, 12);
    ASSERT_EQ(p.cols, 4);
    double largest = 0.0;
    for (const double v : p.matrix) largest = std::max(largest, std::abs(v));
    for (int k = 0; k < p.cols; ++k) {
      const int e = d.correctors[static_cast<size_t>(d.Used(plane)[static_cast<size_t>(k)])].element;
      model.latticeElements[static_cast<size_t>(e)].corrector.kick = kKick;
      study.Run();
      for (int i = 0; i < p.rows; ++i) {
        const OrbitBpm& bpm = d.bpms[static_cast<size_t>(d.usedBpms[static_cast<size_t>(i)])];
        const double orbit = study.Orbit()[static_cast<size_t>(bpm.position)][plane == 0 ? kRowOrbitX : kRowOrbitY];
        EXPECT_NEAR(orbit / kKick, p.matrix[static_cast<size_t>(i * p.cols + k)], 0.01 * largest)
            << "plane " << plane << " bpm " << i << " corrector " << k;
      }
      model.latticeElements[static_cast<size_t>(e)].corrector.kick = 0.0;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, OrbitResponseStart,
                         ::testing::Values(StartCase{"ClosedOrbit", kStartPeriodic, true},
                                           StartCase{"Trajectory", kStartInitial, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(OrbitResponse, UnstableOpticsIsNotPeriodicAndNothingIsCorrected) {
  LatticeModel model = Read("D: Drift, L = 1; QF: Quadrupole, L = 0.5, K = 9; MON: Monitor; CH: H-Corrector;"
                            "C: QF, MON, CH, D; R: 4*C;");
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  const CorrectionOutcome outcome = study.Correct();
  EXPECT_EQ(outcome.response, ResponseStatus::kNotPeriodic);
  EXPECT_EQ(outcome.steps, 0);
  EXPECT_FALSE(study.Response().valid);
}

TEST(OrbitResponse, SliderKeepsTheFirstSingularValuesInTheDecompositionsOrder) {
  LatticeModel model = Read(kRing);
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  ASSERT_EQ(study.EnsureResponse(), ResponseStatus::kOk);
  const OrbitResponsePlane& x = study.Response().planes[0];
  EXPECT_EQ(x.used, 4);
  EXPECT_EQ(x.kept, x.svd.w);
  study.SetSingularValues(0, 1);
  ASSERT_EQ(x.kept.size(), 4u);
  EXPECT_EQ(x.kept[0], x.svd.w[0]);
  EXPECT_GT(x.kept[0], 0.0);
  for (size_t j = 1; j < 4; ++j) EXPECT_EQ(x.kept[j], 0.0);
  study.SetSingularValues(0, 99);  // clamped to n
  EXPECT_EQ(x.used, 4);
  EXPECT_EQ(study.Response().planes[1].used, 4);  // the other plane is untouched
}

}  // namespace
}  // namespace zan
