// The Touschek study on the hmba and dba rings against the independent numbers of
// ../shared/reference/NAME_tracking.json (beam, bucket, local acceptance and lifetimes), and
// its recompute rules, threads and Break on small rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/text/format.h"
#include "optics/solution/optics_run.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"
#include "tests/tracking/tracking_lattices.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {
namespace {

// One position of the reference's momentum acceptance.
struct ReferencePosition {
  double s, curlyH, maLinear, maPos, maNeg;
  bool disagree;
};

class ReferenceTouschek : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    json_ = test::ReadText(test::kShared / "reference" / (GetParam() + "_tracking.json"));
    if (json_.empty() || !test::ReadAndExpand(test::kShared / "lattices" / (GetParam() + ".zan"), model_)) {
      GTEST_SKIP() << "shared reference data not found under " << test::kShared.string();
    }
    inputs_[kTouschekEnergy] = model_.glob.energy;
    inputs_[kTouschekCoupling] = 100.0 * Ref({"touschek", "inputs", "coupling"});
    inputs_[kTouschekCurrent] = 1000.0 * Ref({"touschek", "inputs", "total_current_A"});
    inputs_[kTouschekHarmonic] = Ref({"touschek", "inputs", "harmonic_number"});
    inputs_[kTouschekBunches] = Ref({"touschek", "inputs", "bunches"});
    inputs_[kTouschekVoltage] = Ref({"touschek", "inputs", "rf_voltage_V"}) / 1e6;
    inputs_[kTouschekDs] = 0.02;
    size_t from = json_.find("\"positions\"");
    while ((from = json_.find("\"s_m\"", from)) != std::string::npos) {
      const size_t end = json_.find('}', from);
      const std::string item = json_.substr(from, end - from);
      positions_.push_back({test::JsonNumbers(item, "s_m").at(0), test::JsonNumbers(item, "H_m").at(0),
                            test::JsonNumbers(item, "ma_linear").at(0),
                            test::JsonNumbers(item, "ma_pos_model").at(0),
                            test::JsonNumbers(item, "ma_neg_model").at(0),
                            item.find("\"models_disagree\": true") != std::string::npos});
      from = end;
    }
  }

  double Ref(std::initializer_list<std::string> path) const { return test::JsonNumbersAt(json_, path).at(0); }

  // The reference's model acceptance, each side capped by the bucket and interpolated
  // linearly in s, periodic over the cell.
  AcceptanceResult ReferenceAcceptance(const TouschekStudy& study) const {
    AcceptanceResult r;
    r.complete = true;
    const double length = study.PeriodLength();
    for (const TouschekSample& t : study.Samples()) {
      size_t j = 0;
      while (j + 1 < positions_.size() && positions_[j + 1].s <= t.s) ++j;
      const ReferencePosition& a = positions_[j];
      const ReferencePosition& b = j + 1 < positions_.size() ? positions_[j + 1] : positions_[0];
      const double sb = j + 1 < positions_.size() ? b.s : b.s + length;
      const double w = (t.s - a.s) / (sb - a.s);
      const double cap = study.Beam().deltaRf;
      r.pos.push_back((1 - w) * std::min(a.maPos, cap) + w * std::min(b.maPos, cap));
      r.neg.push_back((1 - w) * std::max(a.maNeg, -cap) + w * std::max(b.maNeg, -cap));
    }
    return r;
  }

  std::string json_;
  LatticeModel model_;
  TouschekInputs inputs_;
  std::vector<ReferencePosition> positions_;
};

TEST_P(ReferenceTouschek, BeamBucketAndLinearLifetime) {
  const TouschekStudy study(model_, inputs_);
  ASSERT_FALSE(study.OpticsFailed());
  const TouschekBeam& b = study.Beam();
  const struct {
    double value, want;
  } cases[] = {{b.energyLoss, Ref({"touschek", "derived", "U0_eV"})},
               {b.sigmaDelta, Ref({"touschek", "derived", "sigma_delta"})},
               {b.emitX, Ref({"touschek", "derived", "emit_x_m"})},
               {b.emitY, Ref({"touschek", "derived", "emit_y_m"})},
               {b.sigmaS, Ref({"touschek", "derived", "bunch_length_m"})},
               {b.deltaRf, Ref({"touschek", "derived", "rf_bucket_height"})},
               {b.charge, Ref({"touschek", "derived", "bunch_charge_C"})},
               {b.nus, Ref({"momentum_acceptance", "rf", "synchrotron_tune"})}};
  for (const auto& c : cases) EXPECT_NEAR(c.value / c.want, 1.0, 1e-3) << c.want;
  const double want = Ref({"zan_linear_acceptance", "zan_formula_T_linear_h"});
  EXPECT_NEAR(study.Lifetimes().touschekLinear / 3600.0 / want, 1.0,
              Ref({"tolerances", "touschek_lifetime_rel_same_acceptance"}));
  EXPECT_FALSE(study.Lifetimes().touschekDynamic.has_value());
}

TEST_P(ReferenceTouschek, LinearAcceptanceAtTheReferencePositions) {
  const TouschekStudy study(model_, inputs_);
  // The acceptance for the reference's H over the optics at the element ends.
  std::vector<ApertureOptics> elements;
  const std::vector<OpticsRow>& rows = study.Table().columns[0];
  for (int j = 1; j <= model_.LatticeCount(); ++j) {
    const Element& e = model_.latticeElements[static_cast<size_t>(model_.lattice[static_cast<size_t>(j)].element)];
    elements.push_back({e.apertureX, rows[static_cast<size_t>(j)][kRowBetaX], rows[static_cast<size_t>(j)][kRowEtaX]});
  }
  int recomputed = 0;
  for (const ReferencePosition& p : positions_) {
    EXPECT_NEAR(LinearMomentumAcceptance(p.curlyH, elements) / p.maLinear, 1.0, 1e-6) << p.s;
    // A sample there that computes its own acceptance (the others copy the previous sample's,
    // whose H differs by less than 0.1 % of the largest H) has the same.
    for (const TouschekSample& t : study.Samples()) {
      if (std::abs(t.s - p.s) > 1e-6 || !t.recompute) continue;
      EXPECT_NEAR(t.maLin / p.maLinear, 1.0, 1e-6) << p.s;
      ++recomputed;
    }
  }
  EXPECT_GE(recomputed, 1);
}

// The reference's search: a coarse scan in steps of 0.005 up to 0.1, then bisection of the
// bracket down to the resolution; the largest surviving deviation.
double ReferenceSearch(const LatticeModel& model, double s, double sign, int turns, double resolution) {
  double low = 0.0, high = 0.0;
  for (int k = 1; k <= 20; ++k) {
    if (!SurvivesAtMomentum(model, s, sign * 0.005 * k, turns, 0.0, nullptr)) {
      high = 0.005 * k;
      break;
    }
    low = 0.005 * k;
  }
  if (high == 0.0) return sign * low;
  while (high - low >= resolution) {
    const double mid = (low + high) / 2.0;
    (SurvivesAtMomentum(model, s, sign * mid, turns, 0.0, nullptr) ? low : high) = mid;
  }
  return sign * low;
}

// The tracked acceptance at the reference positions with the reference's search, where the two
// reference models agree: the same kick-record model. One side may end across a resonance band
// from the reference: at s = 17.61 m (negative side) survival alternates with the deviation and
// with s itself (lost at -0.055 from s = 17.60 m, not from 17.61 m), beyond what the file flags.
TEST_P(ReferenceTouschek, TrackedAcceptanceAtTheReferencePositions) {
  const TouschekStudy study(model_, inputs_);
  const double resolution = Ref({"momentum_acceptance", "resolution"});
  const int turns = static_cast<int>(Ref({"momentum_acceptance", "turns"}));
  const double tolerance = Ref({"tolerances", "momentum_acceptance_abs"});
  int compared = 0;
  std::vector<std::string> differing;
  for (const ReferencePosition& p : positions_) {
    if (p.disagree) continue;
    for (const double sign : {1.0, -1.0}) {
      const double found = ReferenceSearch(study.Model(), p.s, sign, turns, resolution);
      const double want = sign > 0 ? p.maPos : p.maNeg;
      ++compared;
      if (std::abs(found - want) > tolerance) {
        differing.push_back(std::to_string(p.s) + ": " + std::to_string(found) + " vs " + std::to_string(want));
      }
    }
  }
  EXPECT_GE(compared, 16);
  EXPECT_LE(differing.size(), 1u) << ::testing::PrintToString(differing);
  for (const std::string& d : differing) std::printf("across a resonance band at s = %s\n", d.c_str());
}

// The search of the study from the linear acceptance: where survival falls monotonically with
// the deviation it ends on the reference's boundary (the positive side at the third to fifth
// positions).
TEST_P(ReferenceTouschek, SearchFromTheLinearAcceptance) {
  const TouschekStudy study(model_, inputs_);
  AcceptanceSearch search = study.Search(false);
  search.resolution = Ref({"momentum_acceptance", "resolution"});
  search.turns = static_cast<int>(Ref({"momentum_acceptance", "turns"}));
  const double tolerance = Ref({"tolerances", "momentum_acceptance_abs"});
  for (size_t i = 2; i < 5; ++i) {
    const ReferencePosition& p = positions_[i];
    std::vector<AcceptanceTest> tests;
    const double found = SearchAcceptance(study.Model(), p.s, p.maLinear, search, nullptr, tests);
    EXPECT_NEAR(found, p.maPos, tolerance) << p.s;
    EXPECT_GT(tests.size(), 5u);
    for (const AcceptanceTest& t : tests) EXPECT_LE(t.dpp, p.maLinear * (1 + 1e-9));
  }
}

// With the reference's acceptance table the dynamic lifetime is the per-side formula's value;
// the linear acceptance in the denominator would make it about 12 % longer.
TEST_P(ReferenceTouschek, DynamicLifetimeWithTheReferenceAcceptance) {
  TouschekStudy study(model_, inputs_);
  study.ApplyAcceptance(ReferenceAcceptance(study));
  ASSERT_TRUE(study.DynamicValid());
  ASSERT_TRUE(study.Lifetimes().touschekDynamic.has_value());
  const double want = Ref({"lifetime", "model", "zan_formula_per_side_h"});
  EXPECT_NEAR(*study.Lifetimes().touschekDynamic / 3600.0 / want, 1.0,
              Ref({"tolerances", "touschek_lifetime_rel_same_acceptance"}));
  ASSERT_TRUE(study.Lifetimes().totalDynamicHours.has_value());
  EXPECT_LT(*study.Lifetimes().totalDynamicHours, *study.Lifetimes().touschekDynamic / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Rings, ReferenceTouschek, ::testing::Values("hmba", "dba"));

// A small ring with sextupoles: 3 GeV, 8 cells, RF that gives a bucket of a few per cent.
TouschekInputs RingInputs() {
  TouschekInputs in;
  in[kTouschekEnergy] = 3.0;
  in[kTouschekCurrent] = 100.0;
  in[kTouschekHarmonic] = 60.0;
  in[kTouschekBunches] = 60.0;
  in[kTouschekVoltage] = 1.0;
  in[kTouschekDs] = 0.1;
  in[kTouschekResolution] = 0.01;
  in[kTouschekTurns] = 50.0;
  return in;
}

TEST(TouschekStudy, TrackedAcceptanceIsTheSameOnOneAndTwoThreadsAndBounded) {
  const TouschekStudy study(test::FodoRing(8, true), RingInputs());
  ASSERT_FALSE(study.OpticsFailed());
  for (const bool synchronous : {false, true}) {
    const AcceptanceSearch search = study.Search(synchronous);
    ParallelOptions one, two;
    one.threads = 1;
    two.threads = 2;
    const AcceptanceResult a = TrackMomentumAcceptance(study.Model(), search, one);
    const AcceptanceResult b = TrackMomentumAcceptance(study.Model(), search, two);
    ASSERT_TRUE(a.complete);
    ASSERT_TRUE(b.complete);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.neg, b.neg);
    ASSERT_EQ(a.tests.size(), b.tests.size());
    for (size_t i = 0; i < a.tests.size(); ++i) ASSERT_EQ(a.tests[i].size(), b.tests[i].size());
    for (size_t i = 0; i < search.s.size(); ++i) {
      EXPECT_LE(a.pos[i], search.maLin[i] + search.resolution) << i;
      EXPECT_LE(-a.neg[i], search.maLin[i] + search.resolution) << i;
      EXPECT_GE(a.pos[i], 0.0);
      EXPECT_LE(a.neg[i], 0.0);
    }
  }
}

TEST(TouschekStudy, AcceptanceWithinTheBucketAndCopiedWhereHIsUnchanged) {
  TouschekStudy study(test::FodoRing(8, true), RingInputs());
  const AcceptanceSearch search = study.Search(false);
  study.ApplyAcceptance(TrackMomentumAcceptance(study.Model(), search, {}));
  ASSERT_TRUE(study.DynamicValid());
  const double bucket = study.Beam().deltaRf;
  ASSERT_GT(bucket, 0.0);
  const std::vector<TouschekSample>& samples = study.Samples();
  int copied = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double used = std::pow(samples[i].zetaPos, 0.5) * study.Beam().gamma * samples[i].divergence;
    EXPECT_LE(used, bucket * (1 + 1e-12)) << i;
    if (i > 0 && !samples[i].recompute) {
      EXPECT_EQ(samples[i].maPos, samples[i - 1].maPos);
      EXPECT_EQ(samples[i].maLin, samples[i - 1].maLin);
      ++copied;
    }
  }
  EXPECT_GT(copied, 0);
  EXPECT_TRUE(samples[0].recompute);
}

TEST(TouschekStudy, BreakLeavesTheLinearLifetimeAndNoDynamicAcceptance) {
  TouschekStudy study(test::FodoRing(8, true), RingInputs());
  const double linear = study.Lifetimes().totalLinearHours;
  std::atomic<bool> stop{true};
  ParallelOptions options;
  options.stop = &stop;
  const AcceptanceResult stopped = TrackMomentumAcceptance(study.Model(), study.Search(false), options);
  EXPECT_FALSE(stopped.complete);
  for (const auto& tests : stopped.tests) EXPECT_TRUE(tests.empty());
  study.ApplyAcceptance(stopped);
  EXPECT_FALSE(study.DynamicValid());
  EXPECT_EQ(study.Lifetimes().totalLinearHours, linear);
  EXPECT_FALSE(study.Lifetimes().totalDynamicHours.has_value());

  // Stopped after the first sample: not complete either.
  std::atomic<bool> later{false};
  options.stop = &later;
  options.threads = 1;
  options.progress = [&later](int, int) { later = true; };
  EXPECT_FALSE(TrackMomentumAcceptance(study.Model(), study.Search(false), options).complete);
}

// A stable particle tracked for ever ends within a turn of the stop flag.
TEST(TouschekStudy, StopEndsTheTrackingWithinATurn) {
  const TouschekStudy study(test::FodoRing(8, true), RingInputs());
  std::atomic<bool> stop{false};
  bool survived = true;
  std::thread worker([&] { survived = SurvivesAtMomentum(study.Model(), 0.0, 0.001, INT_MAX, 0.0, &stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  worker.join();
  EXPECT_FALSE(survived);
}

TEST(TouschekStudy, InputChangesRecomputeWhatTheyAffect) {
  TouschekStudy study(test::FodoRing(8, true), RingInputs());
  EXPECT_FALSE(study.SetInput(kTouschekCurrent, 100.0));  // unchanged: nothing done
  study.ApplyAcceptance(TrackMomentumAcceptance(study.Model(), study.Search(false), {}));
  ASSERT_TRUE(study.DynamicValid());
  const TouschekLifetimes before = study.Lifetimes();
  // Twice the current: twice the charge per bunch and half the Touschek lifetimes.
  EXPECT_TRUE(study.SetInput(kTouschekCurrent, 200.0));
  EXPECT_TRUE(study.DynamicValid());
  EXPECT_NEAR(study.Lifetimes().touschekLinear / before.touschekLinear, 0.5, 1e-9);
  EXPECT_NEAR(*study.Lifetimes().touschekDynamic / *before.touschekDynamic, 0.5, 1e-9);
  EXPECT_EQ(study.Lifetimes().elastic, before.elastic);
  // Turns or resolution invalidate the tracked acceptance but keep the last lifetimes.
  const TouschekLifetimes tracked = study.Lifetimes();
  EXPECT_TRUE(study.SetInput(kTouschekTurns, 20.0));
  EXPECT_FALSE(study.DynamicValid());
  EXPECT_EQ(study.Lifetimes().touschekDynamic, tracked.touschekDynamic);
  // A harmonic number below the bunches lowers them; out of range values are clamped.
  EXPECT_TRUE(study.SetInput(kTouschekHarmonic, 30.0));
  EXPECT_EQ(study.Inputs()[kTouschekBunches], 30.0);
  EXPECT_FALSE(study.SetInput(kTouschekBunches, 1000.0));  // clamped to 30, as stored
  EXPECT_EQ(study.Inputs()[kTouschekBunches], 30.0);
  EXPECT_TRUE(study.SetInput(kTouschekCoupling, 500.0));
  EXPECT_EQ(study.Inputs()[kTouschekCoupling], 100.0);
  // A finer ds samples the period anew and the dynamic acceptance becomes invalid.
  const size_t count = study.Samples().size();
  EXPECT_TRUE(study.SetInput(kTouschekDs, 0.05));
  EXPECT_GT(study.Samples().size(), count);
}

TEST(TouschekStudy, CouplingZeroKeepsTheNaturalEmittances) {
  TouschekInputs in = RingInputs();
  in[kTouschekCoupling] = 0.0;
  const TouschekStudy study(test::FodoRing(8, true), in);
  const LatticeSummary& sum = study.Table().summaries[0];
  EXPECT_EQ(study.Beam().emitX, sum.emitX);
  EXPECT_EQ(study.Beam().emitY, sum.emitY);
  TouschekInputs twice = in;
  twice[kTouschekEnergy] = 6.0;  // r = 2
  const TouschekStudy high(test::FodoRing(8, true), twice);
  EXPECT_NEAR(high.Beam().emitX / (4 * sum.emitX), 1.0, 1e-12);
  EXPECT_NEAR(high.Beam().energyLoss / (16 * 1000 * sum.energyLoss), 1.0, 1e-12);
}

TEST(TouschekStudy, NoDispersionGivesTheStartValue) {
  test::LineBuilder b(3.0, 4);
  b.Place(test::Quadrupole("QF", 0.3, 1.5)).Place(test::Drift("D", 1.0));
  b.Place(test::Quadrupole("QD", 0.3, -1.5)).Place(test::Drift("D", 1.0));
  LatticeModel straight = b.Model();
  straight.glob.periods = 4;
  const TouschekStudy study(straight, RingInputs());
  ASSERT_FALSE(study.Samples().empty());
  for (const TouschekSample& t : study.Samples()) EXPECT_EQ(t.maLin, 1000.0);
  // Without bends there is no energy loss and so no bucket.
  EXPECT_EQ(study.Failure(), "no RF bucket: the lattice loses no energy per turn (it has no bends)");
}

TEST(TouschekStudy, AVoltageNotAboveTheEnergyLossIsAFailure) {
  TouschekStudy study(test::FodoRing(8, true), RingInputs());
  ASSERT_EQ(study.Failure(), "");
  const double lossMV = study.Beam().energyLoss / 1e6;
  ASSERT_GT(lossMV, 0.0);
  for (const double volts : {0.001, lossMV}) {
    study.SetInput(kTouschekVoltage, volts);
    EXPECT_EQ(study.Failure(), "no RF bucket: the voltage " + FormatGeneral(volts, 6) +
                                   " MV is below the energy loss per turn " + FormatGeneral(lossMV, 6) + " MV");
  }
  study.SetInput(kTouschekVoltage, 1.0);
  EXPECT_EQ(study.Failure(), "");
}

// A bucket height beyond the formulas' range: the Touschek rates take 100 %, the bremsstrahlung
// lifetime (its logarithm ln(1/delta - 0.625) negative above 61.5 %) has no value; every
// lifetime that is reported is a positive number.
TEST(TouschekStudy, BucketHeightsBeyondTheFormulasAreLimitedWithWarnings) {
  struct Case {
    double voltage;
    size_t warnings;
    bool bremsstrahlung;
  };
  TouschekStudy study(test::FodoRing(8, true), RingInputs());
  for (const Case& c : {Case{1.0, 0, true}, Case{1e6, 2, false}}) {
    study.SetInput(kTouschekVoltage, c.voltage);
    ASSERT_EQ(study.Failure(), "");
    EXPECT_EQ(c.voltage > 1.0, study.Beam().deltaRf > 1.0);
    EXPECT_EQ(study.Warnings().size(), c.warnings) << c.voltage;
    const TouschekLifetimes& l = study.Lifetimes();
    EXPECT_EQ(l.bremsstrahlung.has_value(), c.bremsstrahlung);
    EXPECT_GT(l.bremsstrahlung.value_or(1.0), 0.0);
    EXPECT_EQ(std::isnan(study.Outputs()[11]), !c.bremsstrahlung);
    for (const double value : {l.elastic, l.touschekLinear, l.totalLinearHours}) {
      EXPECT_TRUE(std::isfinite(value) && value > 0.0) << value << " at " << c.voltage << " MV";
    }
  }
  // Between 61.5 % and 100 % only the bremsstrahlung formula is out of range.
  EXPECT_FALSE(GasBremsstrahlungLifetime(0.62, 1, 1, 1e-7).has_value());
  EXPECT_GT(GasBremsstrahlungLifetime(0.61, 1, 1, 1e-7).value_or(-1.0), 0.0);
}

TEST(TouschekStudy, ALatticeOfZeroLengthIsAFailure) {
  test::LineBuilder b(3.0, 1);
  b.Place(test::Marker("M"));
  const TouschekStudy study(b.Model(), RingInputs());
  EXPECT_EQ(study.Failure(), "the lattice has zero length");
}

}  // namespace
}  // namespace zan

namespace zan {
namespace {

// Quadrupoles far too strong: no periodic solution. The study runs from the initial values, and
// tracking loses every particle, which gives the marker rate everywhere.
TEST(TouschekStudy, UnstableRingWithoutPeriodicSolution) {
  test::LineBuilder b(3.0, 4);
  b.Place(test::Quadrupole("QF", 0.5, 12.0)).Place(test::Drift("D", 0.5));
  b.Place(test::Bend("B", 1.0, 0.2)).Place(test::Drift("D", 0.5));
  b.Place(test::Quadrupole("QD", 0.5, -12.0)).Place(test::Drift("D", 0.5));
  LatticeModel ring = b.Model();
  ring.glob.periods = 4;
  TouschekStudy study(ring, RingInputs());
  EXPECT_TRUE(study.OpticsFailed());
  EXPECT_EQ(study.Failure(), "no periodic solution at dp/p = 0");
  ASSERT_FALSE(study.Samples().empty());
  const AcceptanceResult result = TrackMomentumAcceptance(study.Model(), study.Search(false), {});
  ASSERT_TRUE(result.complete);
  for (size_t i = 0; i < result.pos.size(); ++i) {
    EXPECT_TRUE(std::isfinite(result.pos[i]));
    EXPECT_LE(result.pos[i], study.Samples()[i].maLin + 1e-4);
  }
  study.ApplyAcceptance(result);
  EXPECT_TRUE(study.DynamicValid());
}

}  // namespace
}  // namespace zan
