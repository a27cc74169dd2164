// One seed of an error ensemble against its steps made one by one, and the seeds without errors
// against the design.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/files/lattice_reader.h"
#include "studies/ensemble/ensemble_seed.h"
#include "studies/orbit/orbit_study.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {
namespace {

// Four FODO cells with monitors and both correctors after every quadrupole, and one sextupole
// family pair, so that strength errors of every class and the tracked analyses all act.
constexpr const char* kRing =
    "Energy = 1.5;"
    "D: Drift, L = 0.5; QF: Quadrupole, L = 0.2, K = 1.3; QD: Quadrupole, L = 0.2, K = -1.2;"
    "B: Bending, L = 1.0, T = 22.5, K = -0.05; SF: Sextupole, L = 0.1, K = 6; SD: Sextupole, L = 0.1, K = -8;"
    "MON: Monitor; CH: H-Corrector; CV: V-Corrector;"
    "CELL: QF, MON, CH, SF, D, B, D, CV, QD, MON, SD, D, B, D;"
    "RING: 4*CELL;";

LatticeModel Ring() {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", kRing, model, log);
  EXPECT_GT(model.LatticeCount(), 0);
  return model;
}

EnsembleDescription Study() {
  EnsembleDescription d;
  d.errors.byKind[kQuadrupole] = {20e-6, 20e-6, 0.0};
  d.strengthErrors = {1e-3, 1e-3, 1e-3};
  d.correction.enabled = true;
  d.dynamicAperture = true;
  d.da.turns = 20;
  d.da.exponentX = 3;
  d.da.exponentY = 2;
  d.touschek = true;
  d.touschekInputs[kTouschekDs] = 1.0;
  d.touschekInputs[kTouschekTurns] = 20;
  d.touschekInputs[kTouschekResolution] = 0.01;
  return d;
}

TEST(EnsembleSeed, EqualsItsStepsMadeOneByOne) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy);
  ASSERT_TRUE(reference.solved);
  const EnsembleDescription d = Study();
  const EnsembleSeedResult seed = RunEnsembleSeed(design, reference, d, 7, nullptr);
  ASSERT_TRUE(seed.ok) << seed.error;

  // The orbit job of `zan orbit --seed 7 --quad-dx 20 --quad-dy 20 --correct`, with the
  // strength errors drawn after the misalignments from the same generator.
  LatticeModel model = design;
  OrbitJob job;
  job.errors = d.errors;
  job.errors.seed = 7;
  job.strengthErrors = d.strengthErrors;
  job.correct = true;
  const OrbitJobResult orbit = RunOrbitJob(model, job);
  ASSERT_TRUE(orbit.ok);
  EXPECT_EQ(seed.orbit->before.plane[0].rms, orbit.before.plane[0].rms);
  EXPECT_EQ(seed.orbit->after->plane[1].rms, orbit.after->plane[1].rms);
  EXPECT_LT(orbit.after->TotalRms(), orbit.before.TotalRms());

  const EnsembleOptics optics = AnalyseOptics(model, reference);
  EXPECT_EQ(seed.optics->qx, optics.qx);
  EXPECT_EQ(seed.optics->betaBeatRms[1], optics.betaBeatRms[1]);
  EXPECT_GT(optics.betaBeatRms[0], 0.0);  // the errors change the optics

  const LatticeModel tracked = TrackedCopy(model);
  const DaStudy da(tracked, d.da);
  DaGrid grid = da.DefaultGrid();
  DaRunOptions options;
  ASSERT_TRUE(da.Run(grid, options));
  EXPECT_EQ(seed.da->survived, SurvivalRows(grid));
  EXPECT_EQ(seed.da->area, SurvivingArea(grid));

  TouschekInputs inputs = d.touschekInputs;
  inputs[kTouschekEnergy] = tracked.glob.energy;
  TouschekStudy touschek(tracked, inputs);
  touschek.ApplyAcceptance(TrackMomentumAcceptance(touschek.Model(), touschek.Search(false), {}));
  ASSERT_TRUE(touschek.DynamicValid());
  EXPECT_EQ(seed.touschek->touschekDynamicHours, *touschek.Lifetimes().touschekDynamic / 3600.0);
  EXPECT_EQ(seed.touschek->maPos.back(), touschek.Samples().back().maPos);
}

TEST(EnsembleSeed, WithoutErrorsEqualsTheDesign) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy);
  EnsembleDescription d = Study();
  d.errors = {};
  d.strengthErrors = {};
  const EnsembleSeedResult one = RunEnsembleSeed(design, reference, d, 1, nullptr);
  const EnsembleSeedResult two = RunEnsembleSeed(design, reference, d, 2, nullptr);
  ASSERT_TRUE(one.ok && two.ok);
  EXPECT_EQ(one.optics->betaBeatPeak[0], 0.0);
  EXPECT_EQ(one.optics->betaBeatPeak[1], 0.0);
  EXPECT_EQ(one.orbit->before.TotalRms(), 0.0);

  // The design's own tunes, aperture and lifetime from the library calls on the error-free ring.
  LatticeModel model = design;
  const EnsembleOptics optics = AnalyseOptics(model, reference);
  const LatticeModel tracked = TrackedCopy(design);
  const EnsembleAperture da = AnalyseDynamicAperture(tracked, d.da, nullptr);
  const EnsembleAcceptance acceptance = AnalyseAcceptance(tracked, d.touschekInputs, nullptr);
  for (const EnsembleSeedResult* r : {&one, &two}) {
    EXPECT_EQ(r->optics->qx, optics.qx);
    EXPECT_EQ(r->optics->qy, optics.qy);
    EXPECT_EQ(r->da->survived, da.survived);
    EXPECT_EQ(r->touschek->touschekDynamicHours, acceptance.touschekDynamicHours);
  }
  EXPECT_GT(da.fraction, 0.0);  // a grid where nothing survives would compare trivially
}

TEST(EnsembleSeed, DifferentSeedsDrawDifferentErrors) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy);
  EnsembleDescription d = Study();
  d.dynamicAperture = d.touschek = false;
  const EnsembleSeedResult a = RunEnsembleSeed(design, reference, d, 1, nullptr);
  const EnsembleSeedResult b = RunEnsembleSeed(design, reference, d, 2, nullptr);
  const EnsembleSeedResult again = RunEnsembleSeed(design, reference, d, 1, nullptr);
  EXPECT_NE(a.orbit->before.plane[0].rms, b.orbit->before.plane[0].rms);
  EXPECT_EQ(a.orbit->before.plane[0].rms, again.orbit->before.plane[0].rms);
  EXPECT_EQ(a.optics->qx, again.optics->qx);
}

// The tunes and then the chromaticities brought back to the design's by two families each, on
// a seed whose strength errors moved them.
TEST(EnsembleSeed, FamiliesBringTunesAndChromaticitiesBack) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy);
  EnsembleDescription d = Study();
  d.dynamicAperture = d.touschek = false;
  d.strengthErrors = {5e-3, 0.0, 5e-2};
  const EnsembleSeedResult uncorrected = RunEnsembleSeed(design, reference, d, 4, nullptr);
  d.tuneFamilies = {true, {"QF", "QD"}};
  d.chromaFamilies = {true, {"SF", "SD"}};
  const EnsembleSeedResult r = RunEnsembleSeed(design, reference, d, 4, nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(std::abs(uncorrected.optics->qx - reference.tunes[0]), 1e-4);  // the errors moved the tunes
  // The chromaticity correction comes last and moves the tunes only through the orbit in the
  // sextupoles, which the orbit correction made small.
  EXPECT_NEAR(r.tuneCorrection->reached[0], reference.tunes[0], kTuneTolerance);
  EXPECT_NEAR(r.tuneCorrection->reached[1], reference.tunes[1], kTuneTolerance);
  EXPECT_NEAR(r.chromaCorrection->reached[0], reference.chromaticities[0], kChromaticityTolerance);
  EXPECT_NEAR(r.chromaCorrection->reached[1], reference.chromaticities[1], kChromaticityTolerance);
  EXPECT_NEAR(r.optics->qx, reference.tunes[0], 1e-5);
  EXPECT_NEAR(r.optics->qy, reference.tunes[1], 1e-5);

  d.tuneFamilies = {true, {"QF", "SF"}};
  const LatticeModel copy = design;
  EXPECT_EQ(CheckEnsemble(copy, d), "SF is not a quadrupole family of the lattice");
  d.tuneFamilies = {true, {"QF", "QX"}};
  EXPECT_EQ(CheckEnsemble(copy, d), "QX: no such element in the lattice");
}

// Strength errors are drawn after the misalignments: adding them leaves the misalignments of
// the seed as they were, so the seed's misalignments stay those of `zan orbit --seed`.
TEST(StrengthErrors, FollowTheMisalignmentsOfTheSameSeed) {
  LatticeModel plain = Ring(), strong = Ring();
  MisalignmentInputs in;
  in.elementDx = 50e-6;
  in.seed = 3;
  OrbitStudy a(plain, OrbitMode::kOrbit), b(strong, OrbitMode::kOrbit);
  a.SetMisalignments(in);
  b.SetErrors(in, {2e-3, 0.0, 0.0});
  int changed = 0;
  for (int j = 1; j <= plain.LatticeCount(); ++j) {
    EXPECT_EQ(plain.lattice[static_cast<size_t>(j)].dx, strong.lattice[static_cast<size_t>(j)].dx);
    const Element& e0 = plain.latticeElements[static_cast<size_t>(plain.lattice[static_cast<size_t>(j)].element)];
    const Element& e1 = strong.latticeElements[static_cast<size_t>(strong.lattice[static_cast<size_t>(j)].element)];
    EXPECT_EQ(e0.name, e1.name);
    if (e0.kind == kQuadrupole) {
      EXPECT_NEAR(e1.quad.k / e0.quad.k, 1.0, 2.0 * 2e-3 + 1e-15);  // within the 2-sigma cut
      changed += e1.quad.k != e0.quad.k;
    } else {
      EXPECT_EQ(e0.sext.k, e1.sext.k);
    }
  }
  EXPECT_EQ(changed, 8);  // every quadrupole position has its own error
}

}  // namespace
}  // namespace zan
