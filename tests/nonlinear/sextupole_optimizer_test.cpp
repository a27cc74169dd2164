// The sextupole optimiser: penalty against a recomputation by hand, the two-family
// chromaticity correction against the optics engine's chromaticity, the octupole SVD
// correction, bounds and stop of the Powell run, and the sensitivity-matrix file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "nonlinear/chroma_on_optics.h"
#include "nonlinear/octupole_svd.h"
#include "nonlinear/sextupole_optimizer.h"
#include "nonlinear/smatrix_file.h"
#include "tests/optics/test_lattices.h"
#include "tests/ring_chromaticity.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
// ZAN_SHARED_DIR has to be supplied by the build as a path. When a lattice is not found below it,
// the tests that need that lattice skip instead of failing.
const fs::path kShared = ZAN_SHARED_DIR;

// The two members belong together: the element number of each family in chrom is an index into
// model.latticeElements. Calls that change strengths therefore get both, and a copy for a second
// run has to take both.
struct Ring {
  LatticeModel model;
  ChromModel chrom;
  // Looks a family up by the name of the element it refers to; the first match wins. An unknown
  // name gives -1, which must not reach a cast to size_t, where it would become a huge index.
  int Family(const std::string& name) const {
    for (size_t f = 0; f < chrom.families.size(); ++f) {
      if (model.latticeElements[static_cast<size_t>(chrom.families[f].element)].name == name) {
        return static_cast<int>(f);
      }
    }
    return -1;
  }
};

// Reads a shared lattice and sets up the terms; false when the shared data are absent.
bool LoadRing(const std::string& name, Ring& ring, ChromOptions options = {}) {
  const fs::path lattice = kShared / "lattices" / (name + ".zan");
  if (!fs::exists(lattice)) return false;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  // Expansion runs only if reading succeeded, because && stops at the first false. A failure marks
  // the test as failed but does not leave this function, so the return value false means only that
  // the file is absent.
  EXPECT_TRUE(ReadLatticeFile(lattice, ring.model, log) && ExpandLattice(ring.model, log));
  ChromInit(ring.chrom, ring.model, options, log, nullptr);
  EXPECT_TRUE(ring.chrom.periodicFound);
  // Fills chrom.terms for the strengths in the file, so a test can read the terms directly after
  // loading.
  EvaluateTerms(ring.chrom);
  return true;
}

// One run: a lattice, the two families that do the correction, and the targets. The targets are
// for the whole ring, not for one period.
struct ChromaCase {
  const char* lattice;
  const char* f1;
  const char* f2;
  double tx, ty;
};

class ChromaCorrectionTest : public ::testing::TestWithParam<ChromaCase> {};

// Runs the two corrections in sequence on the same ring: first the analytic step, then the
// iteration on the optics, which starts from the strengths the first step left behind. Each stage
// is checked against a chromaticity computed separately from the model.
TEST_P(ChromaCorrectionTest, ReachesTargetsOnTheOptics) {
  const ChromaCase& c = GetParam();
  Ring ring;
  if (!LoadRing(c.lattice, ring)) GTEST_SKIP() << "shared lattices not found under " << kShared;
  const int f1 = ring.Family(c.f1), f2 = ring.Family(c.f2);
  ASSERT_GE(f1, 0);
  ASSERT_GE(f2, 0);
  const std::optional<ChromaCorrection> m = ChromaMatrix(ring.chrom, f1, f2);
  ASSERT_TRUE(m);
  ring.chrom.options.targets[kTermChromX] = c.tx;
  ring.chrom.options.targets[kTermChromY] = c.ty;

  // The analytic step puts the analytic chromaticity on the target exactly ...
  const int p = ring.chrom.periods;
  // LinearChromaticity gives the value of one period, so the checks multiply by the number of
  // periods before comparing with the ring target.
  CorrectChromaticity(ring.chrom, ring.model, *m);
  const Chromaticity xi = LinearChromaticity(ring.chrom);
  EXPECT_NEAR(p * xi.x, c.tx, 1e-9);
  EXPECT_NEAR(p * xi.y, c.ty, 1e-9);
  // ... and the optics close to it: the thin-kick sum against the sliced optics.
  const auto [ax, ay] = test::RingChromaticityWithKicks(ring.model);
  EXPECT_NEAR(ax, c.tx, 0.05);
  EXPECT_NEAR(ay, c.ty, 0.05);

  // The iteration on the optics reaches the target within 1e-6 on an independent run.
  const ChromaOnOpticsResult r = CorrectChromaticityOnOptics(ring.chrom, ring.model, *m);
  EXPECT_TRUE(r.converged);
  const auto [bx, by] = test::RingChromaticityWithKicks(ring.model);
  EXPECT_NEAR(bx, c.tx, 1e-6);
  EXPECT_NEAR(by, c.ty, 1e-6);
  // The analytic terms follow within the accuracy of the thin-kick sum.
  EvaluateTerms(ring.chrom);
  // The terms are stale after a change of strengths until EvaluateTerms runs again. They already
  // hold ring totals, hence no factor for the periods here.
  EXPECT_NEAR(ring.chrom.terms[kTermChromX].real(), c.tx, 0.05);
  EXPECT_NEAR(ring.chrom.terms[kTermChromY].real(), c.ty, 0.05);
}

// The dba pair appears in both orders, so the result must not depend on which family focuses
// horizontally. Targets of 1 and 0 are both covered.
INSTANTIATE_TEST_SUITE_P(Rings, ChromaCorrectionTest,
                         ::testing::Values(ChromaCase{"dba", "SF", "SD", 1, 1}, ChromaCase{"dba", "SD", "SF", 0, 0},
                                           ChromaCase{"hmba", "SF2A", "SD1A", 1, 1},
                                           ChromaCase{"hmba", "SF2E", "SD1B", 0, 0}));

TEST(ChromaMatrixTest, SameOrMissingFamilyIsImpossible) {
  Ring ring;
  if (!LoadRing("dba", ring)) GTEST_SKIP() << "shared lattices not found";
  const int sf = ring.Family("SF");
  EXPECT_FALSE(ChromaMatrix(ring.chrom, sf, sf));
  // 99 stands for an index beyond the family list; it must give an empty result and not an access
  // out of range.
  EXPECT_FALSE(ChromaMatrix(ring.chrom, sf, 99));
  EXPECT_EQ(ChromaImpossibleMessage(ring.chrom, ring.model, sf, ring.Family("SD")),
            "Chromaticity correction impossible with families SF and SD.");
}

TEST(TermScaleTest, ClosedForms) {
  // The inputs enter the expected values as 20e-6, 5e-6, 0.02 and 1000. Term 7, for example, is
  // 20e-6 * 0.02 * 1000 = 4e-4, and term 13 is 20e-6 * 5e-6 * 1000 = 1e-7. Term 25 is expected to
  // be the plain number 1e-5.
  const TermArray s = TermScale({20.0, 5.0, 2.0, 3.0});
  const double jx = 20e-6, jy = 5e-6, d = 0.02, r = 1000.0;
  const std::array<std::pair<int, double>, 12> expect{{{0, d},
                                                       {3, std::pow(jx, 1.5) * r},
                                                       {5, std::sqrt(jx) * jy * r},
                                                       {7, jx * d * r},
                                                       {8, jy * d * r},
                                                       {9, std::sqrt(jx) * d * d * r},
                                                       {11, d * d},
                                                       {13, jx * jy * r},
                                                       {14, jy * jy * r},
                                                       {16, jx * jx * r},
                                                       {24, d * d * d},
                                                       {25, 1e-5}}};
  for (const auto& [t, v] : expect) EXPECT_DOUBLE_EQ(s[static_cast<size_t>(t)], v) << "term " << t;
}

// Penalty of random strengths, weights and targets against the sum formed here from the terms.
TEST(PenaltyTest, EqualsRecomputationFromTermValues) {
  // The options have to be complete before LoadRing, which hands them to ChromInit.
  ChromOptions options;
  options.incoct = true;
  Ring ring;
  if (!LoadRing("hmba", ring, options)) GTEST_SKIP() << "shared lattices not found";
  // The fixed seed repeats the same numbers on each run with one standard library. The
  // distributions may differ between libraries, so no expected value here depends on particular
  // draws.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> strength(-40.0, 40.0), weight(0.0, 9.9), target(-3.0, 3.0);
  const TermScaleSettings settings[3] = {{30, 30, 3, 4}, {10, 2, 1, 2}, {100, 50, 5, 6}};
  for (int trial = 0; trial < 6; ++trial) {
    for (size_t f = 0; f < ring.chrom.families.size(); ++f) {
      SetFamilyStrength(ring.chrom, ring.model, static_cast<int>(f), strength(random));
    }
    TermWeights w;
    for (double& e : w.exponent) e = weight(random);
    // An exponent of 0 gives the factor 2^0 - 1 = 0, so term 4 must drop out exactly, whatever its
    // value. This is checked after the loop over the terms.
    w.exponent[4] = 0.0;
    for (int t : {0, 1, 12, 13, 14}) ring.chrom.options.targets[static_cast<size_t>(t)] = target(random);
    // Has to follow the new strengths, since both Penalty and the sum below work from the stored
    // terms.
    EvaluateTerms(ring.chrom);
    const TermArray scale = TermScale(settings[trial % 3]);
    const PenaltyResult p = Penalty(ring.chrom, w, scale);

    double sum = 0.0, largest = 0.0;
    for (int t = 0; t < kChromTermCount; ++t) {
      const size_t i = static_cast<size_t>(t);
      Cplx value = ring.chrom.terms[i];
      // Terms 7 to 9 have a natural part stored separately from the sextupole sum. The index
      // shifts by 7, so term 8 takes natural[1].
      if (t >= 7 && t <= 9) value += ring.chrom.natural[i - 7];
      // Real terms are compared with their target as signed numbers. The others are complex and
      // count with their modulus, without a target.
      const bool real = t <= 1 || (t >= 10 && t <= 14) || t == 23 || t == 24;
      const double a = real ? std::abs(value.real() - ring.chrom.options.targets[i]) : std::abs(value);
      // The exponent acts as a power of two less one: 3 gives a factor of 7, and 1 gives a factor
      // of 1.
      const double v = (std::pow(2.0, w.exponent[i]) - 1.0) * scale[i] * a;
      // The small constant keeps the tolerance above zero when the expected value is exactly 0, as
      // for term 4.
      EXPECT_NEAR(p.weighted[i], v, 1e-12 * std::abs(v) + 1e-300) << "term " << t;
      // The displayed value is free of weight, scale and target, but includes the natural part.
      EXPECT_DOUBLE_EQ(p.shown[i], real ? value.real() : std::abs(value));
      sum += v * v;
      largest = std::max(largest, v);
    }
    EXPECT_EQ(p.weighted[4], 0.0);
    EXPECT_NEAR(p.penalty, sum, 1e-12 * sum);
    EXPECT_DOUBLE_EQ(p.largest, largest);
  }
}

// SetUp loads the ring anew for each test, so strengths, locks and weights changed by one test do
// not reach the next.
class OptimizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadRing("hmba", ring_)) GTEST_SKIP() << "shared lattices not found";
    design_.weights.exponent.fill(0.0);
    // Exponent 2 weights each listed term by 2^2 - 1 = 3; the terms left at 0 do not count.
    for (int t : {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) design_.weights.exponent[static_cast<size_t>(t)] = 2;
    const std::optional<ChromaCorrection> m =
        ChromaMatrix(ring_.chrom, ring_.Family("SF2A"), ring_.Family("SD1A"));
    ASSERT_TRUE(m);
    design_.chroma = m;
    // These two families serve the chromaticity correction. Locking them keeps them out of the
    // search variables, so that the correction alone sets their strengths.
    for (const char* name : {"SF2A", "SD1A"}) ring_.chrom.families[static_cast<size_t>(ring_.Family(name))].locked = true;
  }
  Ring ring_;
  SextupoleDesign design_;
};

TEST_F(OptimizerTest, LowersPenaltyWithinBoundsAndKeepsLockedFamilies) {
  const double kmax = 30.0;
  const int locked = ring_.Family("SD1B");
  ring_.chrom.families[static_cast<size_t>(locked)].locked = true;
  // Taken before the run and compared exactly afterwards: a locked family outside the correction
  // pair must not move even by a rounding.
  const double lockedStrength = ring_.chrom.families[static_cast<size_t>(locked)].sliceStrength;
  PowellControl control;
  control.step = 1.0;
  bool inBounds = true;
  const OptimizerResult r = OptimizeSextupoles(
      ring_.chrom, ring_.model, design_, kmax, control, [&](const OptimizerProgress&) {
        for (const SextFamily& f : ring_.chrom.families) {
          // Checks the bound at each progress report, not just at the end. One violation keeps the
          // flag false for the rest of the run.
          if (!f.locked) inBounds = inBounds && std::abs(f.totalStrength) < kmax;
        }
      });
  EXPECT_FALSE(r.aborted);
  EXPECT_GT(r.evaluations, 20);
  EXPECT_TRUE(inBounds);
  EXPECT_LT(r.penalty, 0.5);
  EXPECT_FALSE(control.busy);
  EXPECT_EQ(ring_.chrom.families[static_cast<size_t>(locked)].sliceStrength, lockedStrength);
  for (const SextFamily& f : ring_.chrom.families) {
    if (!f.locked) {
      EXPECT_LT(std::abs(f.totalStrength), kmax);
    }
  }
  // The chromaticity correction held in every evaluation, so also at the end.
  const Chromaticity xi = LinearChromaticity(ring_.chrom);
  // The fixture leaves the targets at their defaults, and the correction is expected to hold the
  // ring at zero chromaticity.
  EXPECT_NEAR(xi.x * ring_.chrom.periods, 0.0, 1e-9);
  EXPECT_NEAR(xi.y * ring_.chrom.periods, 0.0, 1e-9);
}

TEST_F(OptimizerTest, StopsAfterTheEvaluationThatSawTheFlag) {
  PowellControl control;
  const OptimizerResult r = OptimizeSextupoles(ring_.chrom, ring_.model, design_, 100.0, control,
                                               [&](const OptimizerProgress& p) {
                                                 // The flag is raised within the report of evaluation
                                                 // 7. The run must notice it before starting an
                                                 // eighth, hence the exact count below.
                                                 if (p.evaluation == 7) control.aborted = true;
                                               });
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.evaluations, 7);
  EXPECT_LE(r.penalty, 1.0);
}

TEST_F(OptimizerTest, WorkerThreadGivesTheSameRun) {
  // The copy must be made before the first run, which changes the strengths in ring_. Each run
  // also gets its own control, because that object carries the state of a run.
  Ring copy = ring_;
  PowellControl a, b;
  const OptimizerResult plain = OptimizeSextupoles(ring_.chrom, ring_.model, design_, 100.0, a);
  OptimizerResult threaded;
  std::thread worker([&] { threaded = OptimizeSextupoles(copy.chrom, copy.model, design_, 100.0, b); });
  // The join has to come before threaded and copy are read. The results are then compared exactly,
  // as the same start must lead through the same steps on either thread.
  worker.join();
  EXPECT_EQ(plain.evaluations, threaded.evaluations);
  EXPECT_EQ(plain.penalty, threaded.penalty);
  for (size_t f = 0; f < ring_.chrom.families.size(); ++f) {
    EXPECT_EQ(ring_.chrom.families[f].sliceStrength, copy.chrom.families[f].sliceStrength);
  }
}

TEST_F(OptimizerTest, AllWeightsZeroGivesZero) {
  // With all factors at 2^0 - 1 = 0 the penalty is zero from the start, and the run must end as
  // converged with nothing to gain.
  design_.weights.exponent.fill(0.0);
  PowellControl control;
  const OptimizerResult r = OptimizeSextupoles(ring_.chrom, ring_.model, design_, 100.0, control);
  EXPECT_EQ(r.startPenalty, 0.0);
  EXPECT_EQ(r.penalty, 0.0);
  EXPECT_EQ(r.end, PowellEnd::kConverged);
}

TEST_F(OptimizerTest, RaisesKmaxAboveAStrongerFamily) {
  PowellControl control;
  double largest = 0.0;
  for (const SextFamily& f : ring_.chrom.families) {
    if (!f.locked) largest = std::max(largest, std::abs(f.totalStrength));
  }
  // The limit passed in is half the strongest unlocked family, so the start would lie outside the
  // bounds. With a largest strength of 20, the call passes 10 and expects 20.02 back. Aborting in
  // the first report is enough, since the limit is settled before the search.
  const OptimizerResult r = OptimizeSextupoles(ring_.chrom, ring_.model, design_, 0.5 * largest, control,
                                               [&](const OptimizerProgress&) { control.aborted = true; });
  EXPECT_DOUBLE_EQ(r.kmax, 1.001 * largest);
  EXPECT_EQ(r.evaluations, 1);
}

// A thin FODO ring of one cell with two thin octupoles at different betas.
LatticeModel OctupoleFodo() {
  test::LineBuilder line(3.0, 1);
  // The drifts between QF and QD and those after QD each add up to 2.0. OA sits 0.5 behind QF and
  // OB 0.3 behind QD, so the two octupoles act on the two terms in different proportions.
  line.Place(test::Multipole("QF", 2, 0.6))
      .Place(test::Drift("DH", 0.5))
      .Place(test::Multipole("OA", 4, 3.0))
      .Place(test::Drift("DH", 0.5))
      .Place(test::Drift("D", 1.0))
      .Place(test::Multipole("QD", 2, -0.55))
      .Place(test::Drift("D", 0.3))
      .Place(test::Multipole("OB", 4, -2.0))
      .Place(test::Drift("D2", 1.7));
  return line.Model();
}

// Two real terms and two octupoles: the correction puts both on their targets.
TEST(OctupoleSvdTest, ZeroesSelectedTermsWithEnoughOctupoles) {
  Ring ring;
  // The model is built in memory, so this test needs no shared data and does not skip.
  ring.model = OctupoleFodo();
  MessageLog log;
  ChromInit(ring.chrom, ring.model, ChromOptions{}, log, nullptr);
  ASSERT_TRUE(ring.chrom.periodicFound);
  EvaluateTerms(ring.chrom);
  ASSERT_EQ(ring.chrom.octupoles.size(), 2u);
  ring.chrom.options.targets[kTermQxx] = 100.0;
  ring.chrom.options.targets[kTermQxy] = -50.0;
  TermWeights w;
  const TermArray scale = TermScale({});
  OctupoleSvd svd;
  svd.terms = {kTermQxx, kTermQxy};
  OctupoleMatrix(svd, ring.chrom, w, scale, {}, false);
  ASSERT_TRUE(svd.valid);
  EXPECT_EQ(OctupoleCondition(svd).kept, 2);
  // Two unknown strengths meet two equations, so the targets can be met to rounding. The terms
  // must be evaluated again before they show the new strengths.
  OctupoleCorrect(svd, ring.chrom, ring.model, w, scale);
  EvaluateTerms(ring.chrom);
  EXPECT_NEAR(ring.chrom.terms[kTermQxx].real(), 100.0, 1e-9);
  EXPECT_NEAR(ring.chrom.terms[kTermQxy].real(), -50.0, 1e-9);

  // One singular value dropped: one kept, and a single term row is not a valid matrix.
  svd.dropped = 1;
  TruncateSingularValues(svd);
  EXPECT_EQ(OctupoleCondition(svd).kept, 1);
  svd.terms = {kTermQxx};
  OctupoleMatrix(svd, ring.chrom, w, scale, {}, true);
  EXPECT_FALSE(svd.valid);
  // The count must fall to 0 for an invalid matrix, even though the same object held a valid one
  // before.
  EXPECT_EQ(OctupoleCondition(svd).kept, 0);
  svd.terms = {kTermQxx, kTermQxy};
  // Both terms are selected again, but unequal flags for the two octupoles also have to make the
  // matrix invalid.
  OctupoleMatrix(svd, ring.chrom, w, scale, {true, false}, false);
  EXPECT_FALSE(svd.valid);
}

TEST(SMatrixTest, LayoutAndTotals) {
  Ring ring;
  if (!LoadRing("dba", ring)) GTEST_SKIP() << "shared lattices not found";
  const fs::path dir = fs::temp_directory_path() / "zan_smatrix_test";
  fs::create_directories(dir);
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const std::optional<std::string> name = WriteSMatrix(ring.chrom, ring.model, dir.string(), log);
  ASSERT_TRUE(name);
  EXPECT_EQ(fs::path(*name).filename(), "dba_smatrix.txt");
  std::ifstream in(*name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const size_t nf = ring.chrom.families.size();
  // The family count follows 2 + 10 lines, at index 12, and the family blocks of 12 lines each
  // start at index 13. Two families would give 2 + 10 + 1 + 24 + 10 + 11 = 58 lines, with the
  // totals starting at index 37.
  ASSERT_EQ(lines.size(), 2 + 10 + 1 + nf * 12 + 10 + 11);
  EXPECT_EQ(lines[0], ring.model.latticeFileName);
  EXPECT_EQ(lines[12], std::to_string(nf));
  // The total of term 0 is the ring chromaticity.
  std::istringstream total(lines[13 + nf * 12]);
  int term = -1;
  double re = 0.0;
  total >> term >> re;
  EXPECT_EQ(term, 0);
  // The value went through printed text, so the tolerance is far wider than the rounding of a
  // double.
  EXPECT_NEAR(re, ring.chrom.terms[kTermChromX].real(), 1e-5);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zan
