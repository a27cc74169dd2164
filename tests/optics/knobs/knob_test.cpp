// Knobs: ranges, connections, value changes with their refusals, re-evaluation of expressions
// through chains of variables, and the re-run requests to the owner.
#include "optics/knobs/knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/files/lattice_reader.h"
#include "optics/knobs/knob_optics_run.h"

namespace zan {
namespace {

// A FODO ring with a chain of variables: KB = KA*2 drives QB; QF has a plain strength, QD an
// expression, D a plain length, DX an expression length.
constexpr const char* kRing =
    "Energy = 3;\n"
    "KA = 1.1;\n"
    "KB = KA*2;\n"
    "LD = 0.5;\n"
    "D  : Drift, L = 0.5;\n"
    "DX : Drift, L = LD;\n"
    "QF : Quadrupole, L = 0.2, K = 1.3;\n"
    "QD : Quadrupole, L = 0.2, K = -KB;\n"
    "QZ : Quadrupole, L = 0.2, K = 0;\n"
    "QU : Quadrupole, L = 0.2, K = 1;\n"
    "B  : Bending, L = 1.0, T = 22.5;\n"
    "M  : Marker;\n"
    "SX : Sextupole, L = 0.2, K = 10, N = 2;\n"
    "CELL : QF, D, B, D, QD, DX, B, D, SX, M, QZ, QU;\n"
    "RING : 4*CELL;\n";

// Stands in for an owner that would run the optics: it counts the requests and keeps the last one,
// so a test can check how many reruns a change asked for and of which kind.
class CountingOwner : public KnobOwner {
 public:
  void KnobApplied(int number, KnobRerun rerun) override {
    ++requests;
    lastNumber = number;
    lastRerun = rerun;
  }
  int requests = 0;
  int lastNumber = 0;
  // Starts at a real rerun kind, so a check of kOptics proves something only together with a check
  // that requests has risen.
  KnobRerun lastRerun = KnobRerun::kOptics;
};

// Each test gets its own freshly read ring, a bank of four knobs and a counting owner, so changes
// to the lattice don't carry over between tests.
class KnobTest : public ::testing::Test {
 protected:
  // The bank is constructed before the lattice is read, so knobs can be connected only after this.
  // A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    ReadAndExpandLattice("ring.zan", kRing, model, log);
    ASSERT_TRUE(model.flags.latticeValid);
    bank.SetCount(4);
  }
  // Within the class this name hides the type Element, which is why E() has to spell its return
  // type zan::Element.
  int Element(const char* name) { return ElementIndex(model.latticeElements, name); }
  int Var(const char* name) { return VariableIndex(model, name); }
  // Looks the element up by name on each call and so shows the current lattice value. The index is
  // used unchecked: the name must exist in the ring, and the reference does not survive a resize
  // of latticeElements.
  const zan::Element& E(const char* name) { return model.latticeElements[static_cast<size_t>(Element(name))]; }

  LatticeModel model;
  MessageLog log;
  CountingOwner owner;
  // Must stay the last member: members are initialised in declaration order, and the bank is built
  // from the three above.
  KnobBank bank{model, log, owner};
};

struct RangeCase {
  const char* element;
  double min, max;
};

// WithParamInterface adds only the parameter access; TestWithParam would bring in a second
// ::testing::Test base beside the one from KnobTest.
class KnobRange : public KnobTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(KnobRange, FromTheValueWhenConnected) {
  const RangeCase& c = GetParam();
  ASSERT_TRUE(bank.ConnectElement(1, Element(c.element)).connected);
  EXPECT_EQ(bank.Knob(1).min, c.min);
  EXPECT_EQ(bank.Knob(1).max, c.max);
  // The limit larger in magnitude lies at 10000 slider positions: -5 to 5 gives 2000 positions per
  // unit, 0 to 2 gives 5000.
  EXPECT_EQ(bank.Knob(1).Scale(), 1e4 / std::max(std::abs(c.min), std::abs(c.max)));
}

// k = 1.3: 2.6 rounds up to 5; k = 1: exactly 2; k = 0: ±5; a drift starts at 0; a sextupole
// of mL = 10·0.2 = 2: 4 rounds up to 5.
INSTANTIATE_TEST_SUITE_P(Cases, KnobRange,
                         ::testing::Values(RangeCase{"QF", -5, 5}, RangeCase{"QU", -2, 2}, RangeCase{"QZ", -5, 5},
                                           RangeCase{"D", 0, 2}, RangeCase{"SX", -5, 5}));

TEST_F(KnobTest, ConnectionMarksTheElementAndReadsItsStrength) {
  const KnobConnect result = bank.ConnectElement(2, Element("QF"));
  EXPECT_TRUE(result.connected);
  // The link is kept on both sides: the element carries the knob number, or -1 when free, and the
  // knob carries the element index.
  EXPECT_EQ(E("QF").knob, 2);
  EXPECT_EQ(bank.Knob(2).value, 1.3);
  EXPECT_EQ(bank.Knob(2).startValue, 1.3);
  EXPECT_TRUE(bank.Knob(2).active);
  // Another element on the same knob releases the first.
  ASSERT_TRUE(bank.ConnectElement(2, Element("QU")).connected);
  EXPECT_EQ(E("QF").knob, -1);
  EXPECT_EQ(E("QU").knob, 2);
  bank.Free(2);
  EXPECT_EQ(E("QU").knob, -1);
  EXPECT_FALSE(bank.Knob(2).Connected());
}

TEST_F(KnobTest, AnElementOnAnotherKnobIsRefusedAndNothingChanges) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QF")).connected);
  ASSERT_TRUE(bank.ConnectVariable(2, Var("KA")).connected);
  // An element or variable belongs to one knob at a time. The refusal must leave both the asking
  // knob and the existing link as they were.
  EXPECT_EQ(bank.ConnectElement(3, Element("QF")).warning, "Element QF is already connected.");
  EXPECT_EQ(bank.ConnectVariable(3, Var("KA")).warning, "Variable KA is already connected.");
  EXPECT_FALSE(bank.Knob(3).Connected());
  EXPECT_EQ(E("QF").knob, 1);
  EXPECT_EQ(bank.Knob(1).element, Element("QF"));
}

TEST_F(KnobTest, KindsWithoutAKnobAreNotConnected) {
  const KnobConnect result = bank.ConnectElement(1, Element("M"));
  EXPECT_FALSE(result.connected);
  // An empty warning separates a kind that has no knob from a refusal, which carries a text.
  EXPECT_TRUE(result.warning.empty());
  EXPECT_EQ(E("M").knob, -1);
  EXPECT_FALSE(bank.Knob(1).Connected());
}

TEST_F(KnobTest, ExpressionParametersOnlyShow) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QD")).connected);
  ASSERT_TRUE(bank.ConnectElement(2, Element("DX")).connected);
  ASSERT_TRUE(bank.ConnectVariable(3, Var("KB")).connected);
  for (int n = 1; n <= 3; ++n) {
    // Connected but not active: the value comes from an expression, so SetValue answers with a
    // message, while MoveSlider and Reset simply have no effect.
    EXPECT_FALSE(bank.Knob(n).active) << n;
    EXPECT_TRUE(bank.SetValue(n, 0.1, true).has_value());
    bank.MoveSlider(n, 100);
    bank.Reset(n);
  }
  // K = -KB = -(1.1*2). Doubling is exact in binary floating point, so the comparison with 2.2 can
  // be exact.
  EXPECT_EQ(E("QD").quad.k, -2.2);
  EXPECT_EQ(E("DX").length, 0.5);
  EXPECT_EQ(model.variables[static_cast<size_t>(Var("KB"))].value, 2.2);
  EXPECT_EQ(owner.requests, 0);
}

TEST_F(KnobTest, EveryChangeWritesTheLatticeAndAsksForOneRerun) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QF")).connected);
  // SetValue returns an optional message; an empty one means there was no objection.
  EXPECT_FALSE(bank.SetValue(1, 1.25, true));
  EXPECT_EQ(E("QF").quad.k, 1.25);
  EXPECT_EQ(owner.requests, 1);
  EXPECT_EQ(owner.lastNumber, 1);
  EXPECT_EQ(owner.lastRerun, KnobRerun::kOptics);
  bank.SetValue(1, 1.25, true);  // unchanged: no rerun
  EXPECT_EQ(owner.requests, 1);
  bank.MoveSlider(1, 2700);  // scale 1e4 / 5 = 2000 positions per unit
  EXPECT_EQ(bank.Knob(1).value, 1.35);
  EXPECT_EQ(E("QF").quad.k, 1.35);
  EXPECT_EQ(owner.requests, 2);
  bank.MoveSlider(1, 2700);
  EXPECT_EQ(owner.requests, 2);
  // With false as the last argument the knob takes the value, but neither the lattice nor the
  // owner hears of it.
  bank.SetValue(1, 0.7, false);  // shown only
  EXPECT_EQ(E("QF").quad.k, 1.35);
  EXPECT_EQ(owner.requests, 2);
  // Goes back to startValue, the 1.3 read at connection, not to the last applied 1.35. The lattice
  // changes, so this counts as a third request, and the connection stays.
  bank.Reset(1);
  EXPECT_EQ(E("QF").quad.k, 1.3);
  EXPECT_EQ(E("QF").knob, 1);
  EXPECT_EQ(owner.requests, 3);
}

TEST_F(KnobTest, DriftsAskForTheWholeWindowAndTheOrbitWindowForTheOrbit) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("D")).connected);
  bank.SetValue(1, 0.6, true);
  // A changed length asks for the whole window, where a quadrupole strength asks for kOptics only.
  EXPECT_EQ(owner.lastRerun, KnobRerun::kOpticsWhole);
  EXPECT_EQ(E("D").length, 0.6);
  bank.SetOrbitDrives(true);
  bank.SetValue(1, 0.4, true);
  EXPECT_EQ(owner.lastRerun, KnobRerun::kOrbit);
  EXPECT_EQ(owner.requests, 2);
}

TEST_F(KnobTest, SliderKeepsADriftAtOrAboveZero) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("D")).connected);
  // The range 0 to 2 gives 5000 positions per unit, so -5000 would mean a length of -1; it is held
  // at 0.
  bank.MoveSlider(1, -5000);
  EXPECT_EQ(bank.Knob(1).value, 0.0);
  EXPECT_EQ(E("D").length, 0.0);
}

TEST_F(KnobTest, ValuesBeyondTheRangeWidenItInHalfWidthSteps) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QF")).connected);  // -5 … 5, steps of 5
  // The step is half the width before the change and is not recomputed on the way: 5, 10, 15 for
  // the value 12.
  bank.SetValue(1, 12.0, true);
  EXPECT_EQ(bank.Knob(1).max, 15.0);
  EXPECT_EQ(bank.Knob(1).min, -5.0);
  bank.SetValue(1, 15.0, true);  // at the end of the range: it stays
  EXPECT_EQ(bank.Knob(1).max, 15.0);
  // The range is now -5 to 15, so the step is 10: -5, -15, -25, -35.
  bank.SetValue(1, -31.0, true);  // half of 20
  EXPECT_EQ(bank.Knob(1).min, -35.0);
  EXPECT_EQ(E("QF").quad.k, -31.0);
  // A value far beyond a narrow range: many steps at once, the same result.
  ASSERT_FALSE(bank.SetMax(1, 1e-3));
  ASSERT_FALSE(bank.SetMin(1, 0.0));
  // Half the width is 5e-4, so reaching 1000 takes about two million steps. The range widens even
  // though the value is only shown. The bounds below allow at most one step beyond the value, plus
  // 1e-9 for rounding.
  bank.SetValue(1, 1000.0, false);
  EXPECT_GT(bank.Knob(1).max, 1000.0);
  EXPECT_LE(bank.Knob(1).max, 1000.0 + 5e-4 + 1e-9);
}

TEST_F(KnobTest, OutOfRangeEditsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QF")).connected);
  ASSERT_TRUE(bank.ConnectElement(2, Element("D")).connected);
  const KnobState before = bank.Knob(1);
  // NaN needs its own case because every ordered comparison with it is false, so it can slip past
  // a simple limit check.
  for (const double bad : {2e6, -1e7, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(bank.SetValue(1, bad, true).has_value()) << bad;
    EXPECT_TRUE(bank.SetMax(1, bad).has_value()) << bad;
  }
  EXPECT_EQ(bank.SetValue(2, -0.1, true).value(), "A drift length cannot be negative: -0.1");
  EXPECT_TRUE(bank.SetMin(2, -1.0).has_value());
  // Equality is refused too: min must stay strictly below max, or the range would have no width.
  EXPECT_TRUE(bank.SetMin(1, 5.0).has_value());   // not below max
  EXPECT_TRUE(bank.SetMax(1, -5.0).has_value());  // not above min
  EXPECT_EQ(bank.Knob(1).value, before.value);
  EXPECT_EQ(bank.Knob(1).min, before.min);
  EXPECT_EQ(bank.Knob(1).max, before.max);
  EXPECT_EQ(E("QF").quad.k, 1.3);
  EXPECT_EQ(E("D").length, 0.5);
  EXPECT_EQ(owner.requests, 0);
}

TEST_F(KnobTest, WidenAndNarrowDoubleAndHalveTheRange) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QU")).connected);
  bank.Widen(1);
  EXPECT_EQ(bank.Knob(1).max, 4.0);
  EXPECT_EQ(bank.Knob(1).min, -4.0);
  bank.Narrow(1);
  // From 4 down to 2 and then 1, where the value 1 sits exactly at the upper end, hence slider
  // position 10000.
  bank.Narrow(1);
  EXPECT_EQ(bank.Knob(1).max, 1.0);
  EXPECT_EQ(bank.Knob(1).SliderPosition(), 10000);
}

// KA → KB = KA*2 → QD: K = -KB. Moving KA re-evaluates KB and QD, and a knob showing QD
// follows.
TEST_F(KnobTest, VariableKnobReevaluatesTheWholeChain) {
  ASSERT_TRUE(bank.ConnectVariable(1, Var("KA")).connected);
  ASSERT_TRUE(bank.ConnectElement(2, Element("QD")).connected);
  ASSERT_TRUE(bank.ConnectVariable(3, Var("KB")).connected);
  EXPECT_TRUE(bank.Knob(1).active);
  // KA = 0.75 gives KB = 1.5 and QD K = -1.5, all exact in binary. Knobs 2 and 3 are inactive but
  // still have to show the new results.
  EXPECT_FALSE(bank.SetValue(1, 0.75, true));
  EXPECT_EQ(model.variables[static_cast<size_t>(Var("KA"))].value, 0.75);
  EXPECT_EQ(model.variables[static_cast<size_t>(Var("KB"))].value, 1.5);
  EXPECT_EQ(E("QD").quad.k, -1.5);
  EXPECT_EQ(bank.Knob(2).value, -1.5);
  EXPECT_EQ(bank.Knob(3).value, 1.5);
  // One request for the whole chain, not one for each value that changed.
  EXPECT_EQ(owner.requests, 1);
  EXPECT_EQ(owner.lastRerun, KnobRerun::kOpticsWhole);
  bank.Reset(1);
  EXPECT_EQ(E("QD").quad.k, -2.2);
  EXPECT_EQ(bank.Knob(3).value, 2.2);
}

TEST_F(KnobTest, VariableKnobUnderTheOrbitWindowOnlySetsTheVariable) {
  ASSERT_TRUE(bank.ConnectVariable(1, Var("KA")).connected);
  bank.SetOrbitDrives(true);
  bank.SetValue(1, 0.75, true);
  EXPECT_EQ(model.variables[static_cast<size_t>(Var("KA"))].value, 0.75);
  // Here the expressions are not re-evaluated: QD keeps the value from KA = 1.1, and no rerun is
  // requested, unlike an element knob, which asks for kOrbit.
  EXPECT_EQ(E("QD").quad.k, -2.2);
  EXPECT_EQ(owner.requests, 0);
}

TEST_F(KnobTest, RefreshShowsStrengthsChangedElsewhere) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QF")).connected);
  // Writes past the bank, as other code holding the model could. Refresh then pulls the value in
  // and widens the range by one step of 5, without a request, since the lattice already holds it.
  model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k = 7.0;
  bank.Refresh();
  EXPECT_EQ(bank.Knob(1).value, 7.0);
  EXPECT_EQ(bank.Knob(1).max, 10.0);
  EXPECT_EQ(owner.requests, 0);
}

TEST_F(KnobTest, FewerFramesReleaseTheirElements) {
  ASSERT_TRUE(bank.ConnectElement(4, Element("QF")).connected);
  bank.SetCount(2);
  // Dropping knob 4 must also clear the mark on its element; otherwise QF would still count as
  // connected, to a knob that is gone.
  EXPECT_EQ(E("QF").knob, -1);
  EXPECT_EQ(bank.Count(), 2);
  // A count above the limit is cut to kMaxKnobs rather than refused.
  bank.SetCount(20);
  EXPECT_EQ(bank.Count(), kMaxKnobs);
}

// An expansion rebuilds the working elements: a knob whose element is gone no longer acts.
TEST_F(KnobTest, KnobsOfElementsThatAreGoneDoNothing) {
  ASSERT_TRUE(bank.ConnectElement(1, Element("QU")).connected);
  ASSERT_TRUE(bank.ConnectVariable(2, Var("LD")).connected);
  // Both stored indices now point past the end of their vectors, so each call below has to check
  // them before touching the model.
  model.latticeElements.resize(2);
  model.variables.clear();
  EXPECT_FALSE(bank.Live(1));
  EXPECT_FALSE(bank.Live(2));
  // No message comes back although nothing was written, so an empty result alone does not prove
  // that the lattice changed.
  EXPECT_FALSE(bank.SetValue(1, 0.5, true));
  bank.MoveSlider(2, 100);
  bank.Reset(1);
  bank.Refresh();
  // Releasing a knob normally clears the mark on its element; here there is no element left to
  // mark.
  bank.Free(1);
  bank.SetCount(0);
  EXPECT_EQ(owner.requests, 0);
}

TEST_F(KnobTest, VariableButtonsForTheVariablesTheElementsUse) {
  // LD and KB directly, KA through KB.
  const std::vector<int> used = VariablesUsedByElements(model);
  // The vector comparison is ordered, so the indices must come out in this sequence, each once.
  EXPECT_EQ(used, (std::vector<int>{Var("KA"), Var("KB"), Var("LD")}));
}

// The owner the optics window uses runs the optics after each change: the tunes follow.
TEST_F(KnobTest, OpticsOwnerRerunsTheOptics) {
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  const int start = SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, start);
  // Without a periodic solution the starting tune would be no basis for the comparison at the end.
  ASSERT_TRUE(model.flags.periodicFound);
  const double qx0 = static_cast<double>(session.table.summaries[0].tuneX);
  OpticsKnobOwner runner(session, model);
  // A second bank on the same model, because the one in the fixture reports to the counting owner.
  KnobBank knobs(model, log, runner);
  knobs.SetCount(1);
  ASSERT_TRUE(knobs.ConnectElement(1, Element("QF")).connected);
  knobs.SetValue(1, 1.4, true);
  EXPECT_EQ(runner.Runs(), 1);
  // The rerun has finished when SetValue returns, so the table can be read at once. A stronger
  // horizontally focusing quadrupole (1.3 to 1.4) raises the horizontal tune; the margin of 1e-3
  // keeps rounding from passing as a change.
  EXPECT_GT(static_cast<double>(session.table.summaries[0].tuneX), qx0 + 1e-3);
}

}  // namespace
}  // namespace zan
