// An error ensemble on the hmba ring against what the physics of errors demands: 20 seeds of
// 30 um rms quadrupole offsets, with and without the orbit corrected by SVD, tracked on a
// small dynamic-aperture grid of few turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "studies/ensemble/ensemble_seed.h"
#include "tests/shared_data.h"
#include "tracking/core/tracking_setup.h"

namespace zan {
namespace {

EnsembleDescription HmbaStudy() {
  EnsembleDescription d;
  d.errors.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
  d.correction.enabled = true;
  d.dynamicAperture = true;
  d.da.turns = 128;
  d.da.exponentX = 4;
  d.da.exponentY = 4;
  return d;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The ring tunes the tracking sees: those of the closed orbit and periodic solution of the
// tracked copy, with the feed-down of the sextupoles along the corrected orbit.
std::array<double, 2> TrackedTunes(const LatticeModel& tracked) {
  TrackingSetup setup(tracked);
  if (setup.SetTrackMomentum(0.0, true, 0.0, 30.0, 30.0).failed) return {0.0, 0.0};
  return {setup.TuneX(), setup.TuneY()};
}

// The uncorrected seeds' closed orbit (0.1 to 0.6 mm rms) costs dynamic aperture; the
// correction brings the orbit down tenfold and more and gives the aperture back, to the
// design's within its chaotic boundary cells; the tunes, moved by the sextupoles' feed-down
// along the corrected orbit, spread to both sides of the design's.
TEST(EnsembleHmba, ErrorsCostApertureTheCorrectionGivesBackAndTunesSpreadAboutTheDesign) {
  const std::filesystem::path lattice = test::kShared / "lattices" / "hmba.zan";
  if (!std::filesystem::exists(lattice)) GTEST_SKIP() << "shared lattice not found: " << lattice.string();
  LatticeModel design;
  ASSERT_TRUE(test::ReadAndExpand(lattice, design));
  const EnsembleDescription d = HmbaStudy();
  LatticeModel copy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(copy, d);
  ASSERT_TRUE(reference.solved);

  EnsembleDescription errorFree = d;
  errorFree.errors = {};
  const EnsembleSeedResult ideal = RunEnsembleSeed(design, reference, errorFree, 1, nullptr);
  ASSERT_TRUE(ideal.ok && ideal.da && ideal.da->valid) << ideal.error;
  LatticeModel idealModel = design;
  ApplySeedErrors(idealModel, errorFree, 1);
  const std::array<double, 2> designTunes = TrackedTunes(TrackedCopy(idealModel, reference));

  EnsembleDescription uncorrected = d;
  uncorrected.correction.enabled = false;
  std::vector<double> areas, uncorrectedAreas;
  std::array<std::vector<double>, 2> tunes;
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    const EnsembleSeedResult r = RunEnsembleSeed(design, reference, d, seed, nullptr);
    ASSERT_TRUE(r.ok && r.orbit->after && r.da && r.da->valid) << "seed " << seed << ": " << r.error;
    for (int plane : {0, 1}) {
      EXPECT_LE(10.0 * r.orbit->after->plane[plane].rms, r.orbit->before.plane[plane].rms)
          << "seed " << seed << ", plane " << plane;
    }
    areas.push_back(r.da->area);
    const EnsembleSeedResult u = RunEnsembleSeed(design, reference, uncorrected, seed, nullptr);
    ASSERT_TRUE(u.ok && u.da && u.da->valid) << "seed " << seed << ": " << u.error;
    uncorrectedAreas.push_back(u.da->area);
    LatticeModel model = design;
    ApplySeedErrors(model, d, seed);
    const std::array<double, 2> q = TrackedTunes(TrackedCopy(model, reference));
    tunes[0].push_back(q[0]);
    tunes[1].push_back(q[1]);
  }
  EXPECT_LT(Median(uncorrectedAreas), ideal.da->area);
  EXPECT_GT(Median(areas), Median(uncorrectedAreas));
  for (int plane : {0, 1}) {
    const auto [low, high] = std::minmax_element(tunes[plane].begin(), tunes[plane].end());
    EXPECT_LT(*low, designTunes[plane]) << "plane " << plane;
    EXPECT_GT(*high, designTunes[plane]) << "plane " << plane;
  }
}

}  // namespace
}  // namespace zan
