// One seed of an error ensemble against its steps made one by one, and the seeds without errors
// against the design.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/files/lattice_reader.h"
#include "optics/output/optics_table.h"
#include "optics/solution/optics_run.h"
#include "studies/ensemble/ensemble_seed.h"
#include "studies/orbit/orbit_study.h"
#include "tracking/core/tracking_setup.h"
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

LatticeModel Ring(const char* text = kRing) {
  LatticeModel model;
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, model, log);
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
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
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

  const LatticeModel tracked = TrackedCopy(model, reference);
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
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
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
  const LatticeModel tracked = TrackedCopy(design, reference);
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

// The tracked analyses see the seed as corrected: the tracked copy keeps the misalignments and
// the corrector kicks, and its particles circulate about the optics' closed orbit of the seed.
TEST(EnsembleSeed, TrackedCopyCirculatesAboutTheCorrectedOrbit) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
  EnsembleDescription d = Study();
  d.strengthErrors = {};
  d.errors.byKind[kQuadrupole] = {100e-6, 100e-6, 50e-6};
  LatticeModel model = design;
  ASSERT_TRUE(ApplySeedErrors(model, d, 2).ok);
  LatticeModel tracked = TrackedCopy(model, reference);

  OpticsSession session;
  session.state.nonlinearKicks = true;  // the sextupoles kick the orbit, as in tracking
  SelectStart(session.options, tracked, kStartPeriodic);
  ASSERT_FALSE(OrbitRun(session, tracked, 0).closedOrbitFailed);
  const OpticsRow& start = session.table.columns[0][0];
  EXPECT_GT(std::abs(start[kRowOrbitX]) + std::abs(start[kRowOrbitY]), 1e-7);  // a corrected, not an empty orbit

  TrackingSetup setup(tracked);
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, true, 0.0, 50.0, 50.0).failed);
  const Vector5 orbit = setup.TrackPoint().orbit;
  const int rows[] = {kRowOrbitX, kRowOrbitXP, kRowOrbitY, kRowOrbitYP};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(orbit[i], start[rows[i]], 1e-10) << i;
  Vector5 p = orbit;
  ASSERT_FALSE(setup.TrackOneTurn(p));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], orbit[i], 1e-10) << i;
}

// The recorded optics are those of the seed with its errors: quadrupole offsets put the orbit
// off centre in the sextupoles, whose feed-down moves the tunes; the tracking of the same seed
// sees the same linear motion about its orbit.
TEST(EnsembleSeed, RecordsTheTunesOfTheSeedWithItsErrors) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
  EnsembleDescription d = Study();
  d.strengthErrors = {};
  d.errors.byKind[kQuadrupole] = {200e-6, 200e-6, 0.0};
  d.correction.enabled = false;
  d.dynamicAperture = d.touschek = false;
  const EnsembleSeedResult r = RunEnsembleSeed(design, reference, d, 3, nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.optics->solved);
  EXPECT_GT(std::abs(r.optics->qx - reference.tunes[0]), 1e-5);
  EXPECT_GT(std::abs(r.optics->qy - reference.tunes[1]), 1e-5);
  EXPECT_GT(r.optics->orbitRms[0], 1e-6);
  EXPECT_GT(r.optics->orbitRms[1], 1e-6);
  EXPECT_GT(r.optics->betaBeatPeak[0], 1e-4);

  LatticeModel model = design;
  ASSERT_TRUE(ApplySeedErrors(model, d, 3).ok);
  TrackingSetup setup(TrackedCopy(model, reference));
  ASSERT_FALSE(setup.SetTrackMomentum(0.0, false, 0.0, 50.0, 50.0).failed);
  EXPECT_NEAR(r.optics->qx, setup.TuneX(), 1e-6);
  EXPECT_NEAR(r.optics->qy, setup.TuneY(), 1e-6);
}

// A ring without correctors gets them after its monitors in every seed; the design it is
// compared with gets them too, so that offsets of quadrupoles, which bend the orbit but do not
// change the focusing, leave no beta beating.
TEST(EnsembleSeed, BetaBeatingComparesTheSamePositions) {
  const LatticeModel design = Ring(
      "Energy = 1.5; D: Drift, L = 0.5; QF: Quadrupole, L = 0.2, K = 1.3; QD: Quadrupole, L = 0.2, K = -1.2;"
      "B: Bending, L = 1.0, T = 22.5; BPM: Monitor; CELL: QF, BPM, D, B, D, QD, BPM, D, B, D; RING: 4*CELL;");
  EnsembleDescription d;
  d.errors.byKind[kQuadrupole] = {50e-6, 50e-6, 0.0};
  d.correction.enabled = true;
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, d);
  const EnsembleSeedResult r = RunEnsembleSeed(design, reference, d, 5, nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_FALSE(r.notes.empty());  // the correctors were added
  EXPECT_GT(r.orbit->before.TotalRms(), 0.0);
  EXPECT_LT(r.optics->betaBeatPeak[0], 1e-9);
  EXPECT_LT(r.optics->betaBeatPeak[1], 1e-9);
}

TEST(EnsembleSeed, DifferentSeedsDrawDifferentErrors) {
  const LatticeModel design = Ring();
  LatticeModel designCopy = design;
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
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
  const EnsembleDesign reference = ComputeEnsembleDesign(designCopy, Study());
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
