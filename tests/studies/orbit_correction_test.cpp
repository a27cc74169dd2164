// Orbit correction: the hmba ring with misaligned quadrupoles, convergence states, repeated
// "correct", truncated singular values, the statistics and the correctors added at monitors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "studies/orbit/orbit_study.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

// The check on the lattice count is non-fatal, since a fatal one needs a void function, so a text
// that does not expand is reported here and the test still goes on with the returned model. The
// messages in the log are dropped.
LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  EXPECT_GT(model.LatticeCount(), 0);
  return model;
}

// Lists both planes in the order of the study's corrector list, so two snapshots of one study can
// be compared index by index. The kicks are read from the model's elements, where a correction
// leaves them.
std::vector<double> Kicks(const OrbitStudy& study) {
  std::vector<double> kicks;
  for (const OrbitCorrector& c : study.Devices().correctors) {
    kicks.push_back(study.Model().latticeElements[static_cast<size_t>(c.element)].corrector.kick);
  }
  return kicks;
}

// The three numbers are the rms of dx, dy and roll. The fixed seed makes each test of the fixture
// start from the same errors.
MisalignmentInputs Quadrupoles30um() {
  MisalignmentInputs in;
  in.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
  in.seed = 7;
  return in;
}

// A study works on model_ itself and writes misalignments and kicks into it, so the fixture owns
// the model and it outlives the study a test creates.
class HmbaCorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ReadAndExpand(test::kShared / "lattices" / "hmba.zan", model_)) {
      // A skip in SetUp also keeps the test body from running, so the body never meets an empty
      // model.
      GTEST_SKIP() << "shared lattices not found beside the repository (" << test::kShared << ")";
    }
    std::string error;
    // The return value counts the monitors served, each getting one horizontal and one vertical
    // corrector. Ten here means ten correctors per plane, and they must be in the lattice before a
    // study collects its devices.
    ASSERT_EQ(AddCorrectorsAtMonitors(model_, error), 10) << error;
  }
  // The orbit is already up to date on return: the tests read statistics without calling Run
  // first.
  OrbitStudy Study() {
    OrbitStudy study(model_, OrbitMode::kOrbit);
    study.SelectStart(kStartPeriodic);
    study.SetMisalignments(Quadrupoles30um());
    return study;
  }
  LatticeModel model_;
};

TEST_F(HmbaCorrection, AllSingularValuesReduceTheRmsTenfoldAndMoreClicksChangeNothing) {
  OrbitStudy study = Study();
  ASSERT_FALSE(study.OrbitFailed());
  const OrbitStatistics before = study.Statistics(OrbitStatisticsMode::kBpm);
  EXPECT_GT(before.plane[0].rms, 1e-5);  // 30 um errors amplified in a low-emittance ring
  EXPECT_GT(before.plane[1].rms, 1e-5);
  const CorrectionOutcome first = study.Correct();
  EXPECT_EQ(first.response, ResponseStatus::kOk);
  EXPECT_EQ(first.state, CorrectionState::kZeroed);  // as many correctors as monitors
  const OrbitStatistics after = study.Statistics(OrbitStatisticsMode::kBpm);
  for (size_t p = 0; p < 2; ++p) EXPECT_LT(after.plane[p].rms, before.plane[p].rms / 10.0) << p;
  const std::vector<double> kicks = Kicks(study);
  // Correcting an orbit that is already zeroed must end after one step and leave the kicks as they
  // are, otherwise repeated clicks would make them creep.
  for (int click = 0; click < 3; ++click) {
    const CorrectionOutcome again = study.Correct();
    EXPECT_EQ(again.state, CorrectionState::kZeroed);
    EXPECT_EQ(again.steps, 1);
  }
  const std::vector<double> later = Kicks(study);
  ASSERT_EQ(later.size(), kicks.size());
  for (size_t k = 0; k < kicks.size(); ++k) EXPECT_NEAR(later[k], kicks[k], 1e-15) << k;
  EXPECT_NEAR(study.Statistics(OrbitStatisticsMode::kBpm).TotalRms(), after.TotalRms(), 1e-15);
}

TEST_F(HmbaCorrection, FewerSingularValuesMinimizeLessAndRepeatWithoutDrift) {
  OrbitStudy study = Study();
  const OrbitStatistics before = study.Statistics(OrbitStatisticsMode::kBpm);
  // The response comes first, so both planes have their decomposition when the number of values to
  // keep is set.
  ASSERT_EQ(study.EnsureResponse(), ResponseStatus::kOk);
  study.SetSingularValues(0, 3);
  study.SetSingularValues(1, 3);
  const CorrectionOutcome outcome = study.Correct();
  EXPECT_EQ(outcome.state, CorrectionState::kMinimized);
  const OrbitStatistics after = study.Statistics(OrbitStatisticsMode::kBpm);
  EXPECT_LT(after.TotalRms(), before.TotalRms());
  EXPECT_GT(after.TotalRms(), 1e-7);  // three of ten values cannot remove the orbit
  // What is left after the first correction lies outside the directions of the three kept values,
  // so a second one finds next to nothing to correct.
  study.Correct();
  EXPECT_NEAR(study.Statistics(OrbitStatisticsMode::kBpm).TotalRms(), after.TotalRms(), 1e-9);
}

TEST_F(HmbaCorrection, ZeroingCorrectorsRestoresTheUncorrectedOrbit) {
  OrbitStudy study = Study();
  const OrbitStatistics before = study.Statistics(OrbitStatisticsMode::kBpm);
  study.Correct();
  // Makes sure there are kicks to remove; without it the zero checks below could pass on a
  // correction that did nothing.
  EXPECT_GT(study.Statistics(OrbitStatisticsMode::kCorrectors).plane[0].rms, 0.0);
  study.ZeroCorrectors();
  for (const double k : Kicks(study)) EXPECT_EQ(k, 0.0);
  EXPECT_NEAR(study.Statistics(OrbitStatisticsMode::kBpm).plane[0].rms, before.plane[0].rms, 1e-15);
  // Closing the study takes the misalignments out of the model again. Positions count from 1.
  study.Close();
  for (int j = 1; j <= model_.LatticeCount(); ++j) EXPECT_EQ(model_.lattice[static_cast<size_t>(j)].dx, 0.0);
}

// Two monitors and two correctors at the same places: the response has rank deficiency and
// singular values of rounding size, which the correction must not divide by.
TEST(OrbitCorrection, CoincidentDevicesDoNotLoseTheOrbit) {
  // Each cell has three CH, two of them at one place. Five cells give 15 horizontal correctors but
  // only 10 independent columns in the response, which leaves 5 singular values to drop.
  LatticeModel model = Read("D: Drift, L = 1; QF: Quadrupole, L = 0.5, K = 1.0; QD: Quadrupole, L = 0.5, K = -1.0;"
                            "MON: Monitor; CH: H-Corrector; CV: V-Corrector;"
                            "C: QF, MON, MON, CH, CH, CV, CV, D, QD, MON, CH, CV, D; R: 5*C;");
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  MisalignmentInputs in;
  in.elementDx = in.elementDy = 1e-4;
  in.seed = 2;
  study.SetMisalignments(in);
  const double before = study.Statistics(OrbitStatisticsMode::kBpm).TotalRms();
  ASSERT_GT(before, 1e-6);
  ASSERT_EQ(study.EnsureResponse(), ResponseStatus::kOk);
  const OrbitResponsePlane& x = study.Response().planes[0];
  int zeroed = 0;
  // A dropped value is stored as exactly 0.0, so the comparison needs no tolerance.
  for (size_t j = 0; j < x.kept.size(); ++j) zeroed += x.kept[j] == 0.0;
  EXPECT_EQ(zeroed, 5);  // one of each pair of coincident correctors is redundant
  const CorrectionOutcome outcome = study.Correct();
  EXPECT_NE(outcome.state, CorrectionState::kFailed);
  EXPECT_LT(study.Statistics(OrbitStatisticsMode::kBpm).TotalRms(), 1e-9);
  // The redundant pair shares its kick: the minimum-norm solution.
  const OrbitDevices& d = study.Devices();
  // The first two horizontal correctors are the coincident pair of the first cell. Only the sum of
  // their kicks acts on the orbit: for a sum of 2k, the split k and k has the squared norm 2k²,
  // while 2k and 0 has 4k².
  const double k0 = model.latticeElements[static_cast<size_t>(d.correctors[d.horizontal[0]].element)].corrector.kick;
  const double k1 = model.latticeElements[static_cast<size_t>(d.correctors[d.horizontal[1]].element)].corrector.kick;
  EXPECT_NEAR(k0, k1, 1e-12);
  EXPECT_NE(k0, 0.0);
}

TEST(OrbitStatistics, MonitorsCorrectorsAndTheWholeLattice) {
  // One cell is 0.5 + 1 + 0.5 + 3 = 5 m long, the ring 15 m. Nothing is misaligned, so the orbit
  // comes from the kicks alone.
  LatticeModel model = Read("D: Drift, L = 1; D2: Drift, L = 3; QF: Quadrupole, L = 0.5, K = 1.0;"
                            "QD: Quadrupole, L = 0.5, K = -1.0; MON: Monitor; BPM: Monitor; CH: H-Corrector; CV: V-Corrector;"
                            "C: QF, MON, CH, D, QD, BPM, CV, D2; R: 3*C;");
  OrbitStudy study(model, OrbitMode::kOrbit);
  study.SelectStart(kStartPeriodic);
  const OrbitDevices& d = study.Devices();
  ASSERT_EQ(d.bpms.size(), 6u);
  ASSERT_EQ(d.usedBpms.size(), 6u);  // BPM's three positions have an element each
  const std::vector<double> kicks = {1e-4, -2e-4, 5e-5};
  for (size_t k = 0; k < 3; ++k) {
    model.latticeElements[static_cast<size_t>(d.correctors[d.horizontal[k]].element)].corrector.kick = kicks[k];
  }
  // One reference differs from zero, so statistics that left out the references would not match
  // the sums below. The list is the study's own, and d sees the change too.
  study.Devices().bpms[d.usedBpms[1]].refX = 3e-4;
  // The kicks were written straight into the model; the orbit follows them only after a run.
  study.Run();
  const std::vector<OpticsRow>& rows = study.Orbit();
  // At the monitors: orbit - reference of the six monitors.
  double sum = 0.0, squares = 0.0, largest = 0.0;
  for (const int i : d.usedBpms) {
    const double v = rows[static_cast<size_t>(d.bpms[static_cast<size_t>(i)].position)][kRowOrbitX] - d.bpms[static_cast<size_t>(i)].refX;
    sum += v;
    squares += v * v;
    largest = std::max(largest, std::abs(v));
  }
  const OrbitStatistics bpm = study.Statistics(OrbitStatisticsMode::kBpm);
  EXPECT_NEAR(bpm.plane[0].mean, sum / 6.0, 1e-18);
  // The rms is taken about the mean, so an equal offset at all monitors would not count. 36 is the
  // square of the six monitors.
  EXPECT_NEAR(bpm.plane[0].rms, std::sqrt(squares / 6.0 - sum * sum / 36.0), 1e-15);
  EXPECT_EQ(bpm.plane[0].max, largest);
  // Corrector kicks: three used of three horizontal; no vertical kick.
  const OrbitStatistics corr = study.Statistics(OrbitStatisticsMode::kCorrectors);
  // The mean is -5e-5 / 3 = -1.67e-5, and the rms about it comes to about 1.31e-4.
  const double mean = (1e-4 - 2e-4 + 5e-5) / 3.0;
  EXPECT_NEAR(corr.plane[0].mean, mean, 1e-18);
  EXPECT_NEAR(corr.plane[0].rms, std::sqrt((1e-8 + 4e-8 + 0.25e-8) / 3.0 - mean * mean), 1e-15);
  // The largest value is taken without its sign: it belongs to the kick of -2e-4.
  EXPECT_EQ(corr.plane[0].max, 2e-4);
  EXPECT_EQ(corr.plane[1].rms, 0.0);
  // The whole lattice: length-weighted over the 15 m.
  double weighted = 0.0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    // Monitors and correctors have no length here and add nothing to the sum.
    weighted += rows[static_cast<size_t>(j)][kRowOrbitX] * model.latticeElements[static_cast<size_t>(model.lattice[static_cast<size_t>(j)].element)].length;
  }
  EXPECT_NEAR(study.Statistics(OrbitStatisticsMode::kAll).plane[0].mean, weighted / 15.0, 1e-15);
  study.ZeroReferences();
  EXPECT_EQ(study.Devices().bpms[d.usedBpms[1]].refX, 0.0);
}

TEST(OrbitDevices, CorrectorsAddedAfterMonitorsOnlyWhenThereAreNone) {
  LatticeModel model = Read("D: Drift, L = 1; CH001: Drift, L = 0.5; M: Monitor; C: D, M, CH001, D, M; R: 2*C;");
  const int before = model.LatticeCount();
  std::string error;
  ASSERT_EQ(AddCorrectorsAtMonitors(model, error), 4);
  // Four monitors with two new entries each: the lattice grows from 10 to 18.
  EXPECT_EQ(model.LatticeCount(), before + 8);
  // The expansion starts D, M, so the pair added after the first monitor stands at positions 3 and
  // 4, horizontal first.
  const LatticeEntry& h = model.lattice[3];
  const LatticeEntry& v = model.lattice[4];
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(h.element)].kind, kHCorrector);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(v.element)].kind, kVCorrector);
  EXPECT_EQ(h.name, "CH002");  // CH001 is taken
  EXPECT_EQ(v.name, "CV001");
  EXPECT_DOUBLE_EQ(h.s, model.lattice[2].s);
  // Collected directly from the model, without a study that gives each position its own element.
  // The added correctors have an element each and are all used.
  const OrbitDevices devices = CollectOrbitDevices(model, OrbitMode::kOrbit);
  EXPECT_EQ(devices.usedHorizontal.size(), 4u);
  EXPECT_EQ(devices.usedVertical.size(), 4u);
  EXPECT_TRUE(devices.usedBpms.empty());  // M's four positions share one element
  // A second call must leave the lattice alone rather than add another pair at each monitor.
  EXPECT_EQ(AddCorrectorsAtMonitors(model, error), 0);  // it has correctors now
}

}  // namespace
}  // namespace zan
