// Tracked tunes are those of the betatron line: the spectrum is taken about the closed orbit, the
// offset line at frequency 0 is never chosen, and a plane without motion has no tune. Small
// amplitudes on and off momentum give the linear tunes of the periodic solution at that dp/p, and
// on the shared lattices the independent off-momentum tunes of ../shared/reference.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "optics/solution/optics_run.h"
#include "tests/shared_data.h"
#include "tests/tracking/tracking_lattices.h"
#include "tracking/spectrum/phase_space.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

constexpr int kTurns = 1024;
constexpr double kDppCases[] = {0.0, -0.01, 0.01, -0.02, 0.02};
// Two-bin interpolation of the sine-windowed line over 1024 turns: the leakage of the mirror
// line at -Q moves it by at most 0.004 bin (tracking_test), 4e-6 in tune; a 0.01 mm amplitude
// adds no measurable detuning. Twice that, rounded up.
constexpr double kFftTolerance = 1e-5;
// Beyond 1 % the small-amplitude tracked tune leaves the periodic solution's: by 1.4e-5 on hmba
// at +2 %, in the independent reference as well (its linear and tracked tunes there).
constexpr double kBeyondOnePercent = 5e-5;
double LinearTolerance(double dpp) { return std::abs(dpp) <= 0.01 ? kFftTolerance : kBeyondOnePercent; }

struct TrackedTunes {
  std::optional<double> qx, qy;
  double linearX = 0.0, linearY = 0.0;
};

// One particle offset by (x, y) [m] from the closed orbit at the lattice start, tracked 1024
// turns at dpp through the set-up the commands and windows use, within global apertures of 1 m
// (the references have none); nothing when it is lost or the closed orbit is not found.
std::optional<TrackedTunes> Track(const LatticeModel& model, double dpp, double x, double y) {
  TrackingSetup setup(model);
  if (setup.SetTrackMomentum(dpp, false, 0.0, 1000.0, 1000.0).failed) return std::nullopt;
  Vector5 p = setup.TrackPoint().orbit;
  p[0] += x;
  p[2] += y;
  PhaseSpaceRun run;
  run.Start(p);
  if (run.Track(setup, kTurns).lost) return std::nullopt;
  LineIdentification lines;
  EXPECT_TRUE(run.Analyse(kTurns, FftParameters{}, setup.TuneX(), setup.TuneY(), setup.Periods(), lines));
  return TrackedTunes{lines.tuneX, lines.tuneY, setup.TuneX(), setup.TuneY()};
}

// The start values the optics window leaves: the periodic solution at dp/p = 0.
void SolvePeriodic(LatticeModel& model) {
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
}

void ExpectLinearTunes(const LatticeModel& model, double dpp) {
  SCOPED_TRACE("dp/p " + std::to_string(dpp));
  const std::optional<TrackedTunes> t = Track(model, dpp, 1e-5, 1e-5);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->qx && t->qy);
  EXPECT_NEAR(*t->qx, t->linearX, LinearTolerance(dpp));
  EXPECT_NEAR(*t->qy, t->linearY, LinearTolerance(dpp));
}

// A ring of FODO cells with bends and sextupoles: off momentum its closed orbit at the start
// (dispersion about 1 m) is a hundred times the 0.01 mm oscillation.
TEST(BetatronTune, SmallAmplitudeTunesAreTheLinearTunesOnAndOffMomentum) {
  LatticeModel model = test::FodoRing(6, true);
  SolvePeriodic(model);
  for (const double dpp : kDppCases) ExpectLinearTunes(model, dpp);
  TrackingSetup setup(model);
  ASSERT_FALSE(setup.SetTrackMomentum(0.02, false, 0.0, 1000.0, 1000.0).failed);
  EXPECT_GT(std::abs(setup.TrackPoint().orbit[0]), 100 * 1e-5);  // the case the offset line hid
}

TEST(BetatronTune, APlaneWithoutMotionHasNoTune) {
  LatticeModel model = test::FodoRing(6, true);
  SolvePeriodic(model);
  for (const double dpp : {0.0, 0.01}) {
    SCOPED_TRACE(dpp);
    const std::optional<TrackedTunes> horizontal = Track(model, dpp, 1e-3, 0.0);
    ASSERT_TRUE(horizontal);
    EXPECT_TRUE(horizontal->qx);
    EXPECT_FALSE(horizontal->qy);  // no vertical motion at all: no tune, not a noise line
    const std::optional<TrackedTunes> still = Track(model, dpp, 0.0, 0.0);
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->qx);  // on the closed orbit: only rounding noise about it
    EXPECT_FALSE(still->qy);
  }
  EXPECT_NE(NoTuneMessage(kPlaneY).find("no tracked vertical tune"), std::string::npos);
}

// Every shared lattice: the tracked tunes equal the linear tunes of the set-up, and where the
// reference has the off-momentum tunes of another code, those within its stated tolerance
// (2e-5 up to 1 %, 2e-4 beyond) and the interpolation's error.
class SharedLatticeTunes : public ::testing::TestWithParam<std::string> {};

// The `with_sextupoles` tune of the reference at dpp, or nothing (no file, no such point, null).
std::optional<double> ReferenceTune(const std::string& json, const char* plane, double dpp) {
  const size_t section = json.find("\"with_sextupoles\"");
  const size_t dppList = json.find("\"dpp\"", json.find("\"offmomentum_tunes\""));
  if (section == std::string::npos || dppList == std::string::npos) return std::nullopt;
  size_t index = 0;
  size_t at = json.find('[', dppList) + 1;
  for (; index < 40; ++index) {
    if (std::abs(std::stod(json.substr(at, 30)) - dpp) < 1e-12) break;
    at = json.find(',', at) + 1;
  }
  size_t value = json.find('[', json.find(std::string("\"") + plane + "\"", section)) + 1;
  for (size_t k = 0; k < index; ++k) value = json.find(',', value) + 1;
  const std::string text = json.substr(value, 30);
  if (text.find("null") < text.find_first_of(",]")) return std::nullopt;
  return std::stod(text);
}

TEST_P(SharedLatticeTunes, SmallAmplitudeTunesOnAndOffMomentum) {
  const fs::path lattice = test::kShared / "lattices" / (GetParam() + ".zan");
  LatticeModel model;
  if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << test::kShared.string();
  ASSERT_TRUE(test::ReadAndExpand(lattice, model));
  SolvePeriodic(model);
  const std::string json = test::ReadText(test::kShared / "reference" / (GetParam() + "_nonlinear.json"));
  int compared = 0;
  for (const double dpp : kDppCases) {
    SCOPED_TRACE("dp/p " + std::to_string(dpp));
    const std::optional<double> rx = json.empty() ? std::nullopt : ReferenceTune(json, "Qx", dpp);
    const std::optional<double> ry = json.empty() ? std::nullopt : ReferenceTune(json, "Qy", dpp);
    const std::optional<TrackedTunes> t = Track(model, dpp, 1e-5, 1e-5);
    if (!t) {
      EXPECT_FALSE(rx) << "lost where the reference has a tune";
      continue;
    }
    ASSERT_TRUE(t->qx && t->qy);
    EXPECT_NEAR(*t->qx, t->linearX, LinearTolerance(dpp));
    EXPECT_NEAR(*t->qy, t->linearY, LinearTolerance(dpp));
    const double tolerance = (std::abs(dpp) <= 0.01 ? 2e-5 : 2e-4) + kFftTolerance;
    if (rx && ry) {
      EXPECT_NEAR(*t->qx, *rx, tolerance);
      EXPECT_NEAR(*t->qy, *ry, tolerance);
      ++compared;
    }
  }
  if (!json.empty()) {
    EXPECT_GE(compared, 3);  // at least 0 and +-1 %
  }
}

INSTANTIATE_TEST_SUITE_P(Lattices, SharedLatticeTunes, ::testing::Values("dba", "hmba", "fodo10", "fodo20", "thomx"));

// The spectrum alone: an offset of 2 mm beside a 0.01 mm oscillation at 0.19 (the closed orbit
// the particle was not started about). The offset line is 200 times the betatron line; the tune
// is the betatron line's all the same.
TEST(BetatronTune, TheOffsetLineIsNeverTheTune) {
  TuneSpectrum s;
  const Vector5 origin{};
  for (int i = 1; i <= kTurns; ++i) {
    const double phase = 2.0 * std::numbers::pi * i;
    s.StoreTurn(i, Vector5{{2e-3 + 1e-5 * std::cos(0.19 * phase), 0.0, 1e-5 * std::cos(0.24 * phase), 0.0, 0.0}}, origin);
  }
  s.SineWindow(kTurns);
  ASSERT_TRUE(s.Compute(kTurns));
  s.FindPeaks(kTurns, 1e-6);
  ASSERT_LT(s.Peaks(kPlaneX)[0].frequency, 1.0 / kTurns);  // the largest line is the offset
  const LineIdentification id = s.IdentifyLines(kTurns, 0.001, 0.05, 18.19, 7.24, 1);
  ASSERT_TRUE(id.tuneX && id.tuneY);
  EXPECT_NEAR(*id.tuneX, 18.19, 1e-4);
  EXPECT_NEAR(*id.tuneY, 7.24, 1e-5);
}

}  // namespace
}  // namespace zan
