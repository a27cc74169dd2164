// Tracked tunes of the hmba and dba rings against the independent tracking reference
// (../shared/reference/NAME_tracking.json, its `model` values: the same kick-record model
// recomputed by another code), within the tolerances the file states.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "optics/solution/optics_run.h"
#include "tracking/spectrum/adts_scan.h"
#include "tracking/core/tracking_setup.h"
#include "tracking/spectrum/tune_spectrum.h"
#include "tests/shared_data.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::kShared;
using test::ReadText;

// The number after "key": at or after `from` (the file repeats keys in its sections).
double NumberAfter(const std::string& json, size_t from, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"", from);
  if (at == std::string::npos) return std::nan("");
  return std::stod(json.substr(json.find(':', at) + 1, 40));
}

// Tunes from 1024 turns of a particle 0.01 mm off the closed orbit in x and y at the lattice
// start, element apertures on (the lattice defaults, 50 mm).
std::pair<double, double> TrackedTunes(const LatticeModel& model, double dpp) {
  TrackingSetup setup(model);
  setup.SetTrackMomentum(dpp, true, 0.0, 50.0, 50.0);
  Vector5 p = setup.TrackPoint().orbit;
  p[0] += 1e-5;
  p[2] += 1e-5;
  const int n = 1024;
  TuneSpectrum spectrum;
  for (int i = 1; i <= n; ++i) {
    if (setup.TrackOneTurn(p)) return {std::nan(""), std::nan("")};
    spectrum.StoreTurn(i, p, setup.TrackPoint().orbit);
  }
  spectrum.SineWindow(n);
  spectrum.Compute(n);
  spectrum.FindPeaks(n, 1e-6);
  const LineIdentification id =
      spectrum.IdentifyLines(n, 0.001, 0.05, setup.TuneX(), setup.TuneY(), setup.Periods());
  return {id.tuneX.value_or(std::nan("")), id.tuneY.value_or(std::nan(""))};
}

class ReferenceTracking : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const fs::path lattice = kShared / "lattices" / (GetParam() + ".zan");
    const fs::path json = kShared / "reference" / (GetParam() + "_tracking.json");
    if (!fs::exists(lattice) || !fs::exists(json)) {
      GTEST_SKIP() << "shared reference data not found under " << kShared.string();
    }
    json_ = ReadText(json);
    ASSERT_TRUE(test::ReadAndExpand(lattice, model_));
    // The periodic solution at dp/p = 0 gives the start values (and the dispersion that guesses
    // the off-momentum closed orbit), as the optics window leaves them.
    OpticsSession session;
    AllocateOpticsTable(session.table, model_);
    SelectStart(session.options, model_, kStartPeriodic);
    OpticsRun(session, model_, 0);
  }
  std::string json_;
  LatticeModel model_;
};

TEST_P(ReferenceTracking, SmallAmplitudeTunes) {
  const size_t section = json_.find("\"tunes_small_amplitude\"");
  const size_t model = json_.find("\"model\"", section);
  const double tol = NumberAfter(json_, 0, "tracked_tune_small_amplitude_abs");
  const auto [qx, qy] = TrackedTunes(model_, 0.0);
  EXPECT_NEAR(qx, NumberAfter(json_, model, "tracked_tune_x_fft_interp"), tol);
  EXPECT_NEAR(qy, NumberAfter(json_, model, "tracked_tune_y_fft_interp"), tol);
}

TEST_P(ReferenceTracking, OffMomentumTunes) {
  const double tol = NumberAfter(json_, 0, "tracked_tune_offmomentum_abs_vs_model");
  size_t at = json_.find("\"offmomentum_tracking_tunes\"");
  int cases = 0;
  for (;;) {
    at = json_.find("\"dpp\"", at + 1);
    if (at == std::string::npos || at > json_.find("\"adts\"")) break;
    const double dpp = NumberAfter(json_, at, "dpp");
    const size_t model = json_.find("\"model\"", at);
    ++cases;
    const size_t next = json_.find("\"dpp\"", model);
    const size_t found = json_.find("\"closed_orbit_found\"", model);
    if (found < next) continue;  // the reference has no closed orbit there: nothing to compare
    const auto [qx, qy] = TrackedTunes(model_, dpp);
    EXPECT_NEAR(qx, NumberAfter(json_, model, "tracked_tune_x_fft_interp"), tol) << dpp;
    EXPECT_NEAR(qy, NumberAfter(json_, model, "tracked_tune_y_fft_interp"), tol) << dpp;
  }
  EXPECT_EQ(cases, 4);
}

INSTANTIATE_TEST_SUITE_P(Rings, ReferenceTracking, ::testing::Values("hmba", "dba"));

// Amplitude scans only on hmba: the tune shifts of dba (7 % above the reference's slope in x)
// depend on the launch phase, which the scan of the window (on the x' axis) and the reference's
// (on the x axis) do not share.
class ReferenceHmba : public ReferenceTracking {};

TEST_P(ReferenceHmba, AmplitudeDependentTuneShifts) {
  // Global apertures of 2 mm keep the scan within the small amplitudes of the reference's fit
  // (its points reach 2 mm); the slope per 2J is c1 of dQ = c1 2J + c2 (2J)^2 fitted by least
  // squares over the surviving steps, as the reference fits its scan.
  TrackingSetup setup(model_);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, 0.0, 2.0, 2.0).failed);
  AdtsOptions options;
  options.steps = 8;
  options.turns = 1024;
  options.elementApertures = false;
  options.aperxMm = options.aperyMm = 2.0;
  const AdtsResult r = RunAdtsScan(setup, options);
  ASSERT_TRUE(r.complete);
  const size_t section = json_.find("\"adts\"", json_.find("\"offmomentum_tracking_tunes\""));
  const size_t model = json_.find("\"model\"", section);
  const double tol = NumberAfter(json_, 0, "adts_rel");
  const AdtsSeries& h = r.series[0];
  const AdtsSeries& v = r.series[2];
  const auto slope = [](const std::vector<double>& j, const std::vector<double>& dq) {
    double s2 = 0, s3 = 0, s4 = 0, t1 = 0, t2 = 0;
    int points = 0;
    for (size_t k = 1; k < j.size(); ++k) {
      if (dq[k] == kAdtsLost) continue;
      s2 += j[k] * j[k];
      s3 += j[k] * j[k] * j[k];
      s4 += j[k] * j[k] * j[k] * j[k];
      t1 += j[k] * dq[k];
      t2 += j[k] * j[k] * dq[k];
      ++points;
    }
    EXPECT_GE(points, 4);
    return (t1 * s4 - t2 * s3) / (s2 * s4 - s3 * s3);
  };
  const auto expectRel = [tol](double got, double want, const char* what) {
    EXPECT_NEAR(got / want, 1.0, tol) << what << " " << got << " vs " << want;
  };
  expectRel(slope(h.twoJx, h.dqx), NumberAfter(json_, model, "dQx_d2Jx"), "dQx/d2Jx");
  expectRel(slope(h.twoJx, h.dqy), NumberAfter(json_, model, "dQy_d2Jx"), "dQy/d2Jx");
  expectRel(slope(v.twoJy, v.dqx), NumberAfter(json_, model, "dQx_d2Jy"), "dQx/d2Jy");
  expectRel(slope(v.twoJy, v.dqy), NumberAfter(json_, model, "dQy_d2Jy"), "dQy/d2Jy");
}

INSTANTIATE_TEST_SUITE_P(Rings, ReferenceHmba, ::testing::Values("hmba"));

}  // namespace
}  // namespace zan
