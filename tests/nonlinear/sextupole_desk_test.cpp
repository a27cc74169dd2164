// The interactive sextupole design on the example ring: magnet lines and their bounds, a step
// against the optics engine's chromaticity, the two-family correction (and its refusal for two
// families at the same place), periods and targets, strength files, settings and results.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/settings/settings_keys.h"
#include "nonlinear/sextupole_desk.h"
#include "tests/ring_chromaticity.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
// The path is built from the source directory, so the test finds the ring whatever directory it is
// started in.
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// Streams the whole file into one string, so tests can splice extra elements into the text before
// it is parsed. A file that can't be opened gives an empty string.
std::string ExampleText() {
  std::ifstream in(kExample);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh fixture. A test first changes settings if it needs to, then calls Open,
// then works on the desk; the model is passed along with each strength change, and the tests read
// the elements back from it to see that the change arrived.
class SextupoleDeskTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAllSettings(settings); }
  // The default argument is evaluated on each call, so Open() reads the example anew while a test
  // may pass an edited text. The settings are handed over here, which is why tests that want other
  // targets set them before calling Open.
  void Open(const std::string& text = ExampleText()) {
    ReadLattice(text, model, log);
    ASSERT_TRUE(ExpandLattice(model, log));
    desk.Open(model, settings, log, nullptr);
    ASSERT_TRUE(desk.Chrom().periodicFound);
  }
  // Gives the line number for a sextupole name, or -1 if there is none. Line numbers and family
  // indices are different things: SetValue and Locked take the line, TickChromaFamily takes the
  // line's index member.
  int Line(const std::string& name) const {
    for (int l = 0; l < static_cast<int>(desk.Lines().size()); ++l) {
      const MagnetLine& m = desk.Lines()[static_cast<size_t>(l)];
      // Only a sextupole line's index may be used on the families below, so other kinds are passed
      // over first.
      if (m.kind != MagnetKind::kSextupole) continue;
      const int e = desk.Chrom().families[static_cast<size_t>(m.index)].element;
      if (model.latticeElements[static_cast<size_t>(e)].name == name) return l;
    }
    return -1;
  }
  double Term(int t) const { return desk.Chrom().terms[static_cast<size_t>(t)].real(); }

  SettingsStore settings;
  MessageLog log;
  LatticeModel model;
  SextupoleDesk desk;
};

TEST_F(SextupoleDeskTest, LinesAreTheFamiliesWithTheirTotalStrengths) {
  Open();
  ASSERT_EQ(desk.Lines().size(), 2u);
  const int sf = Line("SF"), sd = Line("SD");
  ASSERT_GE(sf, 0);
  ASSERT_GE(sd, 0);
  // Total b3L = K L for a thick sextupole.
  const Element& e = model.latticeElements[static_cast<size_t>(desk.Chrom().families[0].element)];
  // The sextupole has a length here, so its integrated strength is k times length.
  EXPECT_NEAR(desk.Value(0), e.sext.k * e.length, 1e-12);
  EXPECT_EQ(desk.Reference(sf), desk.Value(sf));
  EXPECT_EQ(desk.Maximum(sf), 10.0);
  EXPECT_EQ(desk.Step(sf), 0.01);
}

TEST_F(SextupoleDeskTest, StepChangesTheRingChromaticityAsTheOpticsDo) {
  Open();
  const int sf = Line("SF");
  const auto [x0, y0] = test::RingChromaticityWithKicks(model);
  const double t0 = Term(kTermChromX), u0 = Term(kTermChromY);
  // Adds 0.2 to the integrated strength. The call also writes the model, so the second optics run
  // below sees the new strength.
  ASSERT_EQ(desk.SetValue(model, sf, desk.Value(sf) + 0.2), SetOutcome::kSet);
  const auto [x1, y1] = test::RingChromaticityWithKicks(model);
  // The analytic change agrees with the optics' change to the accuracy of the thin kicks.
  EXPECT_NEAR(Term(kTermChromX) - t0, x1 - x0, 0.02 * std::abs(x1 - x0));
  // The vertical bound has an absolute part as well, so that a small vertical change does not make
  // the tolerance vanish.
  EXPECT_NEAR(Term(kTermChromY) - u0, y1 - y0, 0.02 * std::abs(y1 - y0) + 1e-3);
  // Makes sure the step is big enough for the relative comparison above to mean something.
  EXPECT_GT(std::abs(x1 - x0), 0.5);
  // The same value again changes nothing.
  EXPECT_EQ(desk.SetValue(model, sf, desk.Value(sf)), SetOutcome::kUnchanged);
}

// The cases run in order on one desk. The NAN case depends on this: it must leave the 3.5 set by
// the case before it.
TEST_F(SextupoleDeskTest, ValuesBeyondTheMaximumAreClipped) {
  Open();
  struct Case {
    double value, expect;
    SetOutcome outcome;
  };
  for (const Case& c : {Case{25.0, 10.0, SetOutcome::kClipped}, Case{-11.0, -10.0, SetOutcome::kClipped},
                        Case{3.5, 3.5, SetOutcome::kSet}, Case{NAN, 3.5, SetOutcome::kUnchanged}}) {
    EXPECT_EQ(desk.SetValue(model, 0, c.value), c.outcome) << c.value;
    EXPECT_EQ(desk.Value(0), c.expect) << c.value;
    const Element& e = model.latticeElements[static_cast<size_t>(desk.Chrom().families[0].element)];
    EXPECT_NEAR(e.sext.k * e.length, c.expect, 1e-12) << c.value;
  }
}

TEST_F(SextupoleDeskTest, OctupoleAndDecapoleLinesWriteTheirElements) {
  std::string text = ExampleText();
  // A replace of length zero is an insertion: the definitions go in before the monitor's, and the
  // next line puts both magnets into the beam line just ahead of SF.
  text.replace(text.find("MON  : Monitor;"), 0, "OC : Multipole, N = 4, K = 5;\nDE : Multipole, N = 5, K = 7;\n");
  text.replace(text.find("SF, D5, QF2;"), 0, "OC, DE, ");
  Open(text);
  ASSERT_EQ(desk.Lines().size(), 4u);
  EXPECT_EQ(desk.Lines()[2].kind, MagnetKind::kOctupole);
  EXPECT_EQ(desk.Lines()[3].kind, MagnetKind::kDecapole);
  EXPECT_EQ(desk.Maximum(2), 100.0);
  EXPECT_EQ(desk.Step(2), 0.1);
  EXPECT_EQ(desk.Maximum(3), 1000.0);
  EXPECT_EQ(desk.Step(3), 1.0);
  // Returns NaN for an unknown name, which equals nothing, so a missing element fails the
  // EXPECT_EQ checks.
  const auto bnl = [this](const char* name) {
    for (const Element& e : model.latticeElements) {
      if (e.name == name) return e.multipole.bnl;
    }
    return std::nan("");
  };
  // An octupole's b4L moves the tune shift with amplitude linearly.
  const double qxx0 = Term(kTermQxx);
  ASSERT_EQ(desk.SetValue(model, 2, 6.0), SetOutcome::kSet);
  EXPECT_EQ(bnl("OC"), 6.0);
  const double slope = Term(kTermQxx) - qxx0;
  EXPECT_NE(slope, 0.0);
  desk.SetValue(model, 2, 8.0);
  // The slope was measured from 5 to 6, one unit; 8 is three units from the starting 5, hence
  // three slopes.
  EXPECT_NEAR(Term(kTermQxx) - qxx0, 3.0 * slope, 1e-9 * std::abs(slope));
  EXPECT_EQ(desk.SetValue(model, 2, 500.0), SetOutcome::kClipped);
  EXPECT_EQ(bnl("OC"), 100.0);
  // A decapole only sets its element.
  const PenaltyResult before = desk.Result();
  ASSERT_EQ(desk.SetValue(model, 3, -30.0), SetOutcome::kSet);
  EXPECT_EQ(bnl("DE"), -30.0);
  EXPECT_EQ(desk.Result().penalty, before.penalty);
  // Octupole strengths from a strength file: k3l / 6.
  EXPECT_EQ(desk.LoadStrengths(model, {"OC[k3l]=12", "DE[k3l]=5"}), 1);
  // 12 / 6 = 2. The decapole's k3l entry is not counted, so the load above returns 1.
  EXPECT_EQ(bnl("OC"), 2.0);
}

TEST_F(SextupoleDeskTest, ChromaticityCorrectionHoldsThroughStepsAndLocksItsFamilies) {
  settings.SetSetting("chrom/tarc1x", 1.0);
  settings.SetSetting("chrom/tarc1y", 2.0);
  Open();
  const int sf = Line("SF"), sd = Line("SD");
  // The tick returns an optional warning, so false means none was given. One family alone does not
  // start the correction, since two chromaticities need two strengths.
  EXPECT_FALSE(desk.TickChromaFamily(model, desk.Lines()[static_cast<size_t>(sf)].index, true));
  EXPECT_FALSE(desk.ChromaActive());
  EXPECT_FALSE(desk.TickChromaFamily(model, desk.Lines()[static_cast<size_t>(sd)].index, true));
  ASSERT_TRUE(desk.ChromaActive());
  EXPECT_NEAR(Term(kTermChromX), 1.0, 1e-9);
  EXPECT_NEAR(Term(kTermChromY), 2.0, 1e-9);
  EXPECT_TRUE(desk.Locked(sf));
  EXPECT_TRUE(desk.Locked(sd));
  EXPECT_FALSE(desk.TermEnabled(kTermChromX));
  // While the correction holds the chromaticity, its term is disabled and its weight exponent
  // reads 0.
  EXPECT_EQ(desk.Weights().exponent[kTermChromX], 0.0);
  // A new target is reached at once; the optics agree to the thin-kick accuracy.
  EXPECT_TRUE(desk.SetTarget(model, kTermChromY, 0.5));
  EXPECT_NEAR(Term(kTermChromY), 0.5, 1e-9);
  const auto [x, y] = test::RingChromaticityWithKicks(model);
  EXPECT_NEAR(x, 1.0, 0.1);
  EXPECT_NEAR(y, 0.5, 0.1);
  // Unticking ends the correction and the locks.
  EXPECT_FALSE(desk.TickChromaFamily(model, desk.Lines()[static_cast<size_t>(sd)].index, false));
  EXPECT_FALSE(desk.ChromaActive());
  EXPECT_FALSE(desk.Locked(sf));
  EXPECT_TRUE(desk.TermEnabled(kTermChromX));
}

// Two adjacent sextupoles of zero length see the same beta functions and dispersion, so their
// effects on the two chromaticities are proportional and the 2x2 system has no unique solution.
// Their different K values do not help.
TEST_F(SextupoleDeskTest, TwoFamiliesAtTheSamePlaceCannotCorrect) {
  std::string text = ExampleText();
  text.replace(text.find("MON  : Monitor;"), 0, "SA : Sextupole, L = 0, K = 1;\nSB : Sextupole, L = 0, K = 2;\n");
  text.replace(text.find("SF, D5, QF2;"), 0, "SA, SB, ");
  Open(text);
  const int a = desk.Lines()[static_cast<size_t>(Line("SA"))].index;
  const int b = desk.Lines()[static_cast<size_t>(Line("SB"))].index;
  desk.TickChromaFamily(model, a, true);
  const std::optional<std::string> warning = desk.TickChromaFamily(model, b, true);
  ASSERT_TRUE(warning);
  EXPECT_EQ(*warning, "Chromaticity correction impossible with families SA and SB.");
  EXPECT_FALSE(desk.ChromaActive());
  // The refusal clears both choices, including the first family, which had been accepted.
  EXPECT_EQ(desk.ChromaFirst(), -1);
  EXPECT_EQ(desk.ChromaSecond(), -1);
}

TEST_F(SextupoleDeskTest, PeriodsRescaleTheTargets) {
  settings.SetSetting("chrom/tarc1x", 1.5);
  settings.SetSetting("chrom/tarqxx", -600.0);
  Open();
  ASSERT_EQ(desk.Chrom().periods, 1);  // the example ring is one period
  const double one = Term(kTermChromX);
  desk.SetPeriods(4);
  // Targets scale with the ratio of the periods: 1.5 * 4 / 1 = 6, and below -600 * 4 = -2400.
  EXPECT_DOUBLE_EQ(desk.Chrom().options.targets[kTermChromX], 6.0);
  EXPECT_DOUBLE_EQ(desk.Chrom().options.targets[kTermQxx], -2400.0);
  // Four identical periods: four times the chromaticity.
  EXPECT_NEAR(Term(kTermChromX), 4.0 * one, 1e-9 * std::abs(one));
  desk.SetPeriods(0);
  EXPECT_EQ(desk.Chrom().options.targets[kTermChromX], 0.0);
  desk.SetPeriods(2);  // from the infinite ring there is no ratio: the targets stay 0
  EXPECT_EQ(desk.Chrom().options.targets[kTermChromX], 0.0);
}

TEST_F(SextupoleDeskTest, StrengthFilesSetFamiliesAndSwitchTheCorrectionsOff) {
  Open();
  const int sf = Line("SF"), sd = Line("SD");
  // Two of the five entries count: names match regardless of case and blanks around the equals
  // sign are accepted, while a k1 entry, an unknown name and a line without the pattern are passed
  // over.
  const int set = desk.LoadStrengths(model, {"sf[k2]=30", "SD[k2] = -40", "QF1[k1]=2", "XX[k2]=1", "garbage"});
  EXPECT_EQ(set, 2);
  // A k2 of 30 is halved and multiplied by the length 0.2, giving 3.
  EXPECT_NEAR(desk.Value(sf), 30.0 / 2.0 * 0.2, 1e-12);
  EXPECT_NEAR(desk.Value(sd), -40.0 / 2.0 * 0.2, 1e-12);
  // Names that match nothing change nothing, but the correction is switched off.
  desk.TickChromaFamily(model, desk.Lines()[static_cast<size_t>(sf)].index, true);
  desk.TickChromaFamily(model, desk.Lines()[static_cast<size_t>(sd)].index, true);
  ASSERT_TRUE(desk.ChromaActive());
  const double before = desk.Value(sf);
  EXPECT_EQ(desk.LoadStrengths(model, {"NONE[k2]=5"}), 0);
  EXPECT_EQ(desk.Value(sf), before);
  EXPECT_FALSE(desk.ChromaActive());
  EXPECT_FALSE(desk.Locked(sf));
}

TEST_F(SextupoleDeskTest, SettingsAndResults) {
  Open();
  desk.SetWeight(model, 5, 12.0);
  // Weight exponents are held between 0 and 9.9, so 12 becomes 9.9 and -1 becomes 0.
  EXPECT_EQ(desk.Weights().exponent[5], 9.9);
  desk.SetWeight(model, 6, -1.0);
  EXPECT_EQ(desk.Weights().exponent[6], 0.0);
  desk.SetScaling(model, {20.0, 10.0, 2.0, 3.0});
  // The flags are inc2q, incqxx, inccr2 and incoct in that order. With inc2q off, the chromatic
  // terms 7 to 9 drop out and the last first-order term is 6.
  desk.SetOptions(model, false, true, false, true);
  EXPECT_FALSE(desk.TermEnabled(kTermH20001));
  EXPECT_TRUE(desk.TermEnabled(kTermH31000));
  EXPECT_EQ(desk.LastFirstOrderTerm(), 6);
  SettingsStore out;
  RegisterAllSettings(out);
  // Written to a second store, so the values checked below come from the desk and not from the
  // store it was opened with.
  desk.StoreSettings(out);
  EXPECT_EQ(out.GetSetting("chrom/hw05"), 9.9);
  EXPECT_EQ(out.GetSetting("chrom/hw06"), 0.0);
  EXPECT_EQ(out.GetSetting("chrom/2jx"), 20.0);
  EXPECT_EQ(out.GetSetting("chrom/rfac"), 3.0);
  EXPECT_EQ(out.GetSetting("chrom/inc2q"), 0.0);
  EXPECT_EQ(out.GetSetting("chrom/incoct"), 1.0);
  const SextupoleResults r = desk.Results();
  EXPECT_TRUE(r.available);
  EXPECT_TRUE(r.incqxx);
  EXPECT_EQ(r.qxx, Term(kTermQxx));
  EXPECT_EQ(r.chromX[0], Term(kTermChromX));
  EXPECT_EQ(r.chromX[1], 0.0);  // inccr2 off
  // The footprint: ring tunes and the amplitude points from the tune shifts.
  const TuneFootprint f = desk.Footprint();
  EXPECT_EQ(f.qx, desk.Chrom().qx);  // one period
  // The amplitude 20 from SetScaling is in units of 1e-6, so the tune moves by the tune shift term
  // times 20e-6.
  EXPECT_DOUBLE_EQ(f.ax[0], f.qx + Term(kTermQxx) * 20e-6);
  EXPECT_DOUBLE_EQ(f.ay[1], f.qy + Term(kTermQyy) * 10e-6);
  // The third scaling value, 2.0, is in percent.
  EXPECT_EQ(f.dpp, 0.02);
}

}  // namespace
}  // namespace zan
