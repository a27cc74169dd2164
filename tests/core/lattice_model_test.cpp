/*
 * Exercises the in-memory lattice model: the element kind table, defaults, knob access, slice
 * strengths, comparison, commit or revert, and reset. Elements are built by hand with Make, so no
 * lattice file is read. The commit tests work on two lists, definedElements and the working copies
 * in latticeElements: they change a copy, answer the question through a FixedAnswer, and check
 * which list was overwritten and what became of expressions and variables.
 */
#include "core/model/lattice_model.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace zan {
namespace {

// The name is set before InitElement, which keeps it and fills in the defaults of the kind. A
// length given for a kind without one is replaced by 0, so a marker cannot end up with a length by
// mistake.
Element Make(std::string name, int kind, double length = 0.0) {
  Element e;
  e.name = std::move(name);
  InitElement(e, kind, GlobType{});
  e.length = Kind(kind).hasLength ? length : 0.0;
  return e;
}

TEST(ElementKinds, TableAndLookup) {
  EXPECT_EQ(Kind(kQuadrupole).shortCode, "QU");
  EXPECT_EQ(Kind(kVCorrector).name, "V-Corrector");
  EXPECT_FALSE(Kind(kMarker).hasLength);
  EXPECT_TRUE(Kind(kMultipole).girderMountable);
  EXPECT_EQ(Kind(kKicker).rgb, 0xFF6103u);
  EXPECT_EQ(KindFromName("h-corrector"), kHCorrector);
  EXPECT_EQ(KindFromName("OPTICSMARKER"), kOpticsMarker);
  EXPECT_FALSE(KindFromName("Octupole"));  // a reader keyword, not a kind
}

// The aperture comes from the GlobType passed in, here 20 instead of the usual 50, while the
// undulator values come from the kind.
TEST(Element, DefaultsOfNewElements) {
  GlobType glob;
  glob.defaultApertureX = 20.0;
  Element u;
  u.name = "U";
  InitElement(u, kUndulator, glob);
  EXPECT_EQ(u.name, "U");
  EXPECT_EQ(u.apertureX, 20.0);
  EXPECT_EQ(u.undulator.gap, 1.0);
  EXPECT_DOUBLE_EQ(u.undulator.f1, 2.0 / std::numbers::pi);
  EXPECT_EQ(u.undulator.f2, 0.5);
  EXPECT_DOUBLE_EQ(u.undulator.f3, 4.0 / (3.0 * std::numbers::pi));
  const Element om = Make("OM", kOpticsMarker);
  EXPECT_EQ(om.markerOptics, MarkerOptics{});
  EXPECT_EQ(om.markerOptics.betax, 1.0);
  EXPECT_EQ(om.markerOptics.betay, 1.0);
  EXPECT_EQ(om.markerOptics.etax, 0.0);
}

// The knob of a sextupole with length is the integrated strength k times length: 5.0 * 0.2 reads
// as 1.0, and setting 2.0 stores 2.0 / 0.2 = 10. At length 0 the knob is k itself, so 3.0 reads
// back unchanged and nothing is divided by zero.
TEST(Knobs, SextupoleThinAndThick) {
  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  Element thin = Make("ST", kSextupole);
  thin.sext.k = 3.0;
  Element thick = Make("SX", kSextupole, 0.2);
  thick.sext.k = 5.0;
  model.latticeElements = {thin, thick};
  EXPECT_EQ(GetKnobValue(model, 0, 0, log), 3.0);
  EXPECT_DOUBLE_EQ(GetKnobValue(model, 1, 0, log), 1.0);
  EXPECT_EQ(sink.lines.front(), "   0  0");
  SetKnobValue(model, 1, 0, 2.0, log);
  EXPECT_DOUBLE_EQ(model.latticeElements[1].sext.k, 10.0);
}

// A corrector knob is in mrad while the element stores rad, so 0.5 is stored as 0.0005 and reads
// back as 0.5. A marker has no knob and gets the same message as an index beyond the two elements.
TEST(Knobs, KindsWithoutKnobLogAndStayUnchanged) {
  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  model.latticeElements = {Make("M", kMarker), Make("CH1", kHCorrector)};
  SetKnobValue(model, 0, 0, 1.0, log);
  EXPECT_EQ(sink.lines.back(), "   putkval - unknown element code");
  SetKnobValue(model, 1, 0, 0.5, log);  // mrad
  EXPECT_DOUBLE_EQ(model.latticeElements[1].corrector.kick, 0.5e-3);
  EXPECT_DOUBLE_EQ(GetKnobValue(model, 1, 0, log), 0.5);
  SetKnobValue(model, 7, 0, 1.0, log);  // out of range: message, no overrun
  EXPECT_EQ(sink.lines.back(), "   putkval - unknown element code");
}

// The strength of one slice is k * length / slices, here 10 * 0.4 / 4 = 1. Setting it inverts
// this: 2 * 4 / 0.4 = 20.
TEST(SliceStrength, SextupoleAndCombined) {
  Element s = Make("S", kSextupole, 0.4);
  s.sext.k = 10.0;
  s.sext.slices = 4;
  EXPECT_DOUBLE_EQ(SliceStrength(s), 1.0);
  SetSliceStrength(s, 2.0);
  EXPECT_DOUBLE_EQ(s.sext.k, 20.0);
  Element c = Make("C", kCombined, 0.0);
  c.combined.m = 7.0;
  SetSliceStrength(c, 1.0);  // zero length: unchanged rather than infinite
  EXPECT_EQ(c.combined.m, 7.0);
}

TEST(ElementsEqual, ExpressionsCompareByIdentity) {
  Element a = Make("Q", kQuadrupole, 0.3);
  a.quad.kExpr = MakeExpr("2*K1");
  // Copying an element copies the handle and not the text, so a and b share one expression object
  // and compare equal.
  Element b = a;
  EXPECT_TRUE(ElementsEqual(a, b));
  b.quad.kExpr = MakeExpr("2*K1");  // same text, another object
  EXPECT_FALSE(ElementsEqual(a, b));
  b = a;
  // Numbers compare with a tolerance: a difference of 1e-11 still counts as equal, and adding a
  // further 1e-9 does not.
  b.quad.k += 1e-11;
  EXPECT_TRUE(ElementsEqual(a, b));
  b.quad.k += 1e-9;
  EXPECT_FALSE(ElementsEqual(a, b));
  EXPECT_FALSE(ElementsEqual(Make("D", kDrift), Make("D", kMarker)));
}

TEST(CommitOrRevert, AsksOnlyWhenSomethingChanged) {
  LatticeModel model;
  model.definedElements = {Make("QF", kQuadrupole, 0.2), Make("D", kDrift, 1.0)};
  // The working list starts as an exact copy, so each later difference comes from an assignment in
  // this test.
  model.latticeElements = model.definedElements;
  Element mon = Make("MON_1", kMonitor);  // per-occurrence copy without a definition
  model.latticeElements.push_back(mon);

  FixedAnswer yes(Answer::kYes);
  // With nothing changed the result is kYes without a question. The extra MON_1 has no definition
  // to compare with and does not count as a change.
  EXPECT_EQ(CommitOrRevert(model, yes), Answer::kYes);
  EXPECT_EQ(yes.asked, 0);

  model.latticeElements[0].quad.k = 1.5;
  FixedAnswer cancel(Answer::kCancel);
  // Cancel leaves both lists as they are, so the edited 1.5 survives next to the defined 0.
  EXPECT_EQ(CommitOrRevert(model, cancel), Answer::kCancel);
  EXPECT_EQ(model.definedElements[0].quad.k, 0.0);
  EXPECT_EQ(model.latticeElements[0].quad.k, 1.5);

  FixedAnswer no(Answer::kNo);
  // No copies the definition back over the working element, which drops the edit.
  EXPECT_EQ(CommitOrRevert(model, no), Answer::kNo);
  EXPECT_EQ(model.latticeElements[0].quad.k, 0.0);

  model.latticeElements[0].quad.k = 2.5;
  EXPECT_EQ(CommitOrRevert(model, yes), Answer::kYes);
  // The same object answered the first call too, so a total of 1 shows that only this call asked.
  EXPECT_EQ(yes.asked, 1);
  EXPECT_EQ(model.definedElements[0].quad.k, 2.5);
}

// A strength a calculation set (the working copy differs from its expression's value) keeps a
// variable that feeds it alone; in every other case the expression is dropped, with a note.
TEST(CommitOrRevert, KeepsTheVariableOfAChangedStrengthWhereItCan) {
  struct Case {
    const char* name;
    const char* sdExpression;  // the strength of SD; SF is K = MSF
    std::vector<Variable> extra;
    bool kept;
    std::string note;
  };
  // SF always changes from 1.0 to 2.5 and reads MSF. The rows differ in who else reads MSF:
  // nobody, the element SD, or the variable Y through its expression MSF*2. Only in the first row
  // can MSF take the new value without altering something else.
  const Case cases[] = {
      {"OwnVariable", "MSD", {}, true, "MSF = 2.5 (SF)"},
      {"SharedVariable", "MSF", {}, false, "SF: MSF also feeds SD; its new strength is written as a number"},
      {"ReadByAVariable", "MSD", {{"Y", 0.0, "MSF*2", false, -1}}, false,
       "SF: MSF also feeds the variable Y; its new strength is written as a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatticeModel model;
    model.variables = {{"MSF", 1.0, "", false, -1}, {"MSD", -1.0, "", false, -1}};
    model.variables.insert(model.variables.end(), c.extra.begin(), c.extra.end());
    Element sf = Make("SF", kSextupole, 0.1), sd = Make("SD", kSextupole, 0.1);
    sf.sext.k = 1.0;
    sf.sext.kExpr = MakeExpr("MSF");
    // The strength of SD has to agree with its expression, or SD would count as changed as well
    // and the notes would not match.
    sd.sext.k = std::string(c.sdExpression) == "MSF" ? 1.0 : -1.0;
    sd.sext.kExpr = MakeExpr(c.sdExpression);
    model.definedElements = {sf, sd};
    model.latticeElements = model.definedElements;
    model.latticeElements[0].sext.k = 2.5;  // the correction's new strength
    FixedAnswer yes(Answer::kYes);
    std::vector<std::string> notes;
    EXPECT_EQ(CommitOrRevert(model, yes, &notes), Answer::kYes);
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    const Element& written = model.definedElements[0];
    EXPECT_EQ(written.sext.k, 2.5);
    EXPECT_EQ(written.sext.kExpr != nullptr, c.kept);
    // MSF takes the new strength only if the expression stays. Otherwise it keeps 1.0, because its
    // other reader still depends on it.
    EXPECT_EQ(model.variables[0].value, c.kept ? 2.5 : 1.0);
    EXPECT_EQ(model.definedElements[1].sext.kExpr->c_str(), std::string(c.sdExpression));  // unchanged
  }
}

// Neither strength can be passed back to a variable: A*2 is more than a single name, and B is
// itself computed from A. The starting values agree with the expressions (A = 1 gives 2), so the
// edits to 3 and 4 are the only differences, and A keeps its value.
TEST(CommitOrRevert, AStrengthGivenByAnExpressionOrAnExpressionVariableBecomesANumber) {
  LatticeModel model;
  model.variables = {{"A", 1.0, "", false, -1}, {"B", 2.0, "A*2", false, -1}};
  Element q1 = Make("Q1", kQuadrupole, 0.2), q2 = Make("Q2", kQuadrupole, 0.2);
  q1.quad.k = 2.0;
  q1.quad.kExpr = MakeExpr("A*2");
  q2.quad.k = 2.0;
  q2.quad.kExpr = MakeExpr("B");
  model.definedElements = {q1, q2};
  model.latticeElements = model.definedElements;
  model.latticeElements[0].quad.k = 3.0;
  model.latticeElements[1].quad.k = 4.0;
  FixedAnswer yes(Answer::kYes);
  std::vector<std::string> notes;
  CommitOrRevert(model, yes, &notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Q1: K = A*2 is an expression, not a single variable; its new strength is written as a number",
                       "Q2: B is defined by the expression A*2; its new strength is written as a number"}));
  EXPECT_FALSE(model.definedElements[0].quad.kExpr);
  EXPECT_FALSE(model.definedElements[1].quad.kExpr);
  EXPECT_EQ(model.variables[0].value, 1.0);
}

// Fields are first set to values other than their defaults, so a reset that skipped one of them
// would show. The active segment goes back to a single blank, not to an empty string.
TEST(ResetLattice, RestoresDefaults) {
  LatticeModel model;
  model.glob.energy = 3.0;
  model.glob.title = "ring";
  model.variables.push_back({"K1", 1.0, "", false, -1});
  model.flags.latticeValid = true;
  model.calibrationFile = "cal.dat";
  ResetLattice(model);
  EXPECT_EQ(model.glob.energy, 1.0);
  EXPECT_EQ(model.glob.defaultApertureX, 50.0);
  EXPECT_TRUE(model.glob.title.empty());
  EXPECT_TRUE(model.variables.empty());
  EXPECT_FALSE(model.flags.latticeValid);
  EXPECT_TRUE(model.calibrationFile.empty());
  EXPECT_EQ(model.activeSegment, " ");
  EXPECT_EQ(model.LatticeCount(), 0);
  EXPECT_EQ(model.glob.initialOptics.initial.betax, 1.0);
  EXPECT_EQ(model.glob.initialOptics.final.betay, 1.0);
}

}  // namespace
}  // namespace zan
