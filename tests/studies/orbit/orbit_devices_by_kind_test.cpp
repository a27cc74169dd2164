// Orbit correction by element kind: a ring whose monitors and correctors carry names of their
// own (one element at many positions) corrects exactly as the same ring with the names MON, CH
// and CV, whose every position the expansion makes a device of its own.
#include <gtest/gtest.h>

#include <string>

#include "core/files/lattice_reader.h"
#include "studies/orbit/orbit_job.h"
#include "tests/studies/orbit/device_ring.h"

namespace zan {
namespace {

LatticeModel Read(const std::string& text) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
  EXPECT_GT(model.LatticeCount(), 0);
  return model;
}

OrbitJob QuadrupolesMisaligned(int singularValues) {
  OrbitJob job;
  job.errors.byKind[kQuadrupole] = {30e-6, 30e-6, 0.0};
  job.errors.seed = 7;
  job.correct = true;
  job.singularValues = {singularValues, singularValues};
  return job;
}

void ExpectSameStatistics(const OrbitStatistics& a, const OrbitStatistics& b) {
  for (size_t p = 0; p < 2; ++p) {
    EXPECT_EQ(a.plane[p].mean, b.plane[p].mean) << p;
    EXPECT_EQ(a.plane[p].rms, b.plane[p].rms) << p;
    EXPECT_EQ(a.plane[p].max, b.plane[p].max) << p;
  }
}

TEST(OrbitDevicesByKind, EveryPositionIsUsedWhateverItsName) {
  LatticeModel model = Read(test::DeviceRing("BPM", "HC", "VC"));
  OrbitStudy study(model, OrbitMode::kOrbit);
  EXPECT_TRUE(study.DeviceError().empty());
  const OrbitDevices& d = study.Devices();
  EXPECT_EQ(d.usedBpms.size(), 2u * test::kDeviceRingCells);
  EXPECT_EQ(d.usedHorizontal.size(), 2u * test::kDeviceRingCells);
  EXPECT_EQ(d.usedVertical.size(), 2u * test::kDeviceRingCells);
  for (const OrbitCorrector& c : d.correctors) {
    for (const OrbitCorrector& other : d.correctors) {
      if (&other != &c) {
        EXPECT_NE(c.element, other.element);
      }
    }
  }
}

// Truncated (5 singular values) and full correction: the statistics before and after and the
// kicks are those of the renamed ring to the last bit, and the full correction zeroes the orbit.
TEST(OrbitDevicesByKind, CorrectionEqualsTheRingNamedMonChCv) {
  for (const int kept : {5, 0}) {
    SCOPED_TRACE(kept);
    LatticeModel named = Read(test::DeviceRing("BPM", "HC", "VC"));
    LatticeModel renamed = Read(test::DeviceRing("MON", "CH", "CV"));
    const OrbitJobResult a = RunOrbitJob(named, QuadrupolesMisaligned(kept));
    const OrbitJobResult b = RunOrbitJob(renamed, QuadrupolesMisaligned(kept));
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_TRUE(a.notes.empty());
    EXPECT_GT(a.before.TotalRms(), 1e-5);  // 30 um quadrupole errors make a visible orbit
    ExpectSameStatistics(a.before, b.before);
    ASSERT_TRUE(a.after && b.after);
    ExpectSameStatistics(*a.after, *b.after);
    ExpectSameStatistics(a.kicks, b.kicks);
    EXPECT_EQ(a.state, b.state);
    EXPECT_GT(a.kicks.plane[0].rms, 0.0);
    EXPECT_LT(a.after->TotalRms(), a.before.TotalRms());
    if (kept == 0) {
      EXPECT_EQ(a.state, CorrectionState::kZeroed);
      EXPECT_LT(a.after->TotalRms(), kCorrectionTolerance);
    }
  }
}

}  // namespace
}  // namespace zan
