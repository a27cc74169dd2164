/*
 * Runs the lattice reader on short texts and checks both the model it fills and the exact messages
 * it logs. The tests follow the path of a text: LatticeStatements strips comments and line breaks
 * and cuts it at semicolons, then ReadLattice turns each statement into an element, segment,
 * global value or variable, in file order. That order matters, since names resolve only against
 * what was read before. The last part covers the title comment, which is taken from the raw text,
 * and whole files written to a temporary directory.
 */
#include "core/files/lattice_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zan {
namespace {

struct ReadOutcome {
  LatticeModel model;
  std::vector<std::string> lines;  // log lines, lattice messages without prefix
};

// Each call starts with a new model, log and sink, so nothing carries over between the texts of
// one test. The lines are copied out because the sink ends with this function.
ReadOutcome Read(std::string_view text) {
  ReadOutcome out;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  ReadLattice(text, out.model, log);
  out.lines = sink.lines;
  return out;
}

// The reference points into r, so the caller has to keep the outcome in a named variable. If no
// element was read, at(0) throws and the test fails instead of reading past the end.
const Element& OnlyElement(const ReadOutcome& r) {
  EXPECT_EQ(r.model.definedElements.size(), 1u);
  return r.model.definedElements.at(0);
}

// --- Lexical rules ---------------------------------------------------------------------------

TEST(LatticeStatements, CommentsCaseLineBreaksAndTheTextAfterTheLastSemicolon) {
  // The semicolon inside the braces does not end a statement, a closing brace without an opening
  // one is simply dropped, and "tail" is lost because no semicolon follows it.
  EXPECT_EQ(LatticeStatements("a{x;y}b;c}d;tail"), (std::vector<std::string>{"AB", "CD"}));
  // Comments do not nest: the first closing brace ends the comment, whatever was opened inside it.
  // The blank after that brace is kept, hence the leading blank of the statement.
  EXPECT_EQ(LatticeStatements("{ { nested? } still outside }x;"), (std::vector<std::string>{" STILL OUTSIDE X"}));
  // Carriage return and line feed are removed and not replaced by a blank, so the number 1.5
  // survives the break.
  EXPECT_EQ(LatticeStatements("l=1.\r\n5;"), std::vector<std::string>{"L=1.5"});
  EXPECT_TRUE(LatticeStatements("no statement here").empty());
}

// Unlike most bad input, the cut-off definition leaves the model silently one element short, so D2
// simply does not appear.
TEST(ReadLattice, ALastDefinitionWithoutSemicolonIsLost) {
  const ReadOutcome r = Read("D1: DRIFT, L=1; D2: DRIFT, L=2");
  ASSERT_EQ(r.model.definedElements.size(), 1u);
  EXPECT_EQ(r.model.definedElements[0].name, "D1");
}

// The breaks fall inside the word QUADRUPOLE and inside the number 1.5. Treating a line break as a
// separator would give an unknown word and a length of 1.
TEST(ReadLattice, WordsAndNumbersSplitOverLinesAreJoined) {
  const ReadOutcome r = Read("Q: QUADRU\nPOLE, L=1.\n5, k=2;");
  const Element& q = OnlyElement(r);
  EXPECT_EQ(q.kind, kQuadrupole);
  EXPECT_EQ(q.length, 1.5);
  EXPECT_EQ(q.quad.k, 2.0);
}

// If statements were cut before comments were stripped, the definition would end at "old" and lose
// its length. The empty log shows that no leftover piece was read as a statement.
TEST(ReadLattice, ACommentWithASemicolonDoesNotCutADefinition) {
  const ReadOutcome r = Read("q: quadrupole, {old; value} L=0.25, K=1;");
  const Element& q = OnlyElement(r);
  EXPECT_EQ(q.name, "Q");
  EXPECT_EQ(q.length, 0.25);
  EXPECT_TRUE(r.lines.empty());
}

TEST(ReadLattice, TabsSeparateLikeBlanks) {
  const ReadOutcome r = Read("Q:\tQUADRUPOLE,\tL = 0.5;\tX\t=\t2;");
  EXPECT_EQ(OnlyElement(r).length, 0.5);
  ASSERT_EQ(r.model.variables.size(), 1u);
  EXPECT_EQ(r.model.variables[0].name, "X");
}

// --- Element definitions --------------------------------------------------------------------

struct KeyCase {
  // The statement is read by itself, so it has to define exactly one element and end in a
  // semicolon.
  const char* definition;
  // A plain function pointer is enough because the lambdas capture nothing. It may combine several
  // fields into one number, so that a single case checks them together.
  double (*field)(const Element&);
  double expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the definition when a case fails;
// without it the parameter would appear as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.definition; }

class ElementKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ElementKey, IsStoredInItsFieldAndUnit) {
  // The outcome is held in r while the field is read, since OnlyElement returns a reference into
  // it.
  const ReadOutcome r = Read(GetParam().definition);
  // front() is evaluated only when the log is not empty, as the streamed text is built on failure
  // alone.
  EXPECT_TRUE(r.lines.empty()) << r.lines.front();
  // Expected values are the file numbers converted by hand; the reader applies one
  // multiplication or division per value, hence agreement within the 4 ulp of DOUBLE_EQ.
  EXPECT_DOUBLE_EQ(GetParam().field(OnlyElement(r)), GetParam().expected);
}

constexpr double kTenDegrees = 0.17453292519943295;  // 10 deg in rad

// Where a case combines fields, the weights tell them apart. K1=0.5 must set both the entrance and
// the exit value: 0.5 + 10 * 0.5 = 5.5, whereas only one of them would give 0.5 or 5. MULTIPOLE
// with N=3, K=12 gives 12 + 100 * 3 = 312, and OCTUPOLE adds its fixed order 4 to 1000. A length
// given to a marker, monitor or photon beam is ignored and stays 0. Gaps and kicks are scaled by
// 1/1000 and angles go from degrees to radians.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ElementKey,
    testing::Values(
        KeyCase{"E: DRIFT, L=2.5;", [](const Element& e) { return e.length; }, 2.5},
        KeyCase{"E: DRIFT, AX=30;", [](const Element& e) { return e.apertureX; }, 30.0},
        KeyCase{"E: DRIFT, AY=15;", [](const Element& e) { return e.apertureY; }, 15.0},
        KeyCase{"E: DRIFT;", [](const Element& e) { return e.length; }, 0.0},
        KeyCase{"E: MARKER, L=2;", [](const Element& e) { return e.length; }, 0.0},
        KeyCase{"E: MONITOR, L=2, AX=12;", [](const Element& e) { return e.length + e.apertureX; }, 12.0},
        KeyCase{"E: QUADRUPOLE, K=-1.7;", [](const Element& e) { return e.quad.k; }, -1.7},
        KeyCase{"E: BENDING, T=10;", [](const Element& e) { return e.bend.angle; }, kTenDegrees},
        KeyCase{"E: BENDING, T1=10;", [](const Element& e) { return e.bend.edge1; }, kTenDegrees},
        KeyCase{"E: BENDING, T2=-10;", [](const Element& e) { return e.bend.edge2; }, -kTenDegrees},
        KeyCase{"E: BENDING, K=-0.4;", [](const Element& e) { return e.bend.k; }, -0.4},
        KeyCase{"E: BENDING, GAP=30;", [](const Element& e) { return e.bend.gap; }, 0.03},
        KeyCase{"E: BENDING, K1=0.5;", [](const Element& e) { return e.bend.k1in + 10 * e.bend.k1ex; }, 5.5},
        KeyCase{"E: BENDING, K2=0.1;", [](const Element& e) { return e.bend.k2in + 10 * e.bend.k2ex; }, 1.1},
        KeyCase{"E: BENDING, K1=0.5, K1EX=0.25;", [](const Element& e) { return e.bend.k1ex; }, 0.25},
        KeyCase{"E: BENDING, K1IN=0.3;", [](const Element& e) { return e.bend.k1in + e.bend.k1ex; }, 0.3},
        KeyCase{"E: BENDING, K2IN=0.2, K2EX=0.7;", [](const Element& e) { return e.bend.k2in * e.bend.k2ex; }, 0.14},
        KeyCase{"E: SEXTUPOLE, L=0.2, K=40;", [](const Element& e) { return e.sext.k; }, 40.0},
        KeyCase{"E: SOLENOID, K=0.3;", [](const Element& e) { return e.solenoid.ks; }, 0.3},
        KeyCase{"E: UNDULATOR, LAMB=0.05;", [](const Element& e) { return e.undulator.period; }, 0.05},
        KeyCase{"E: UNDULATOR, BMAX=1.2;", [](const Element& e) { return e.undulator.bmax; }, 1.2},
        KeyCase{"E: UNDULATOR, GAP=20;", [](const Element& e) { return e.undulator.gap; }, 0.02},
        KeyCase{"E: UNDULATOR, F1=0.7, F2=0.4, F3=0.3;",
                [](const Element& e) { return e.undulator.f1 + e.undulator.f2 + e.undulator.f3; }, 1.4},
        KeyCase{"E: SEPTUM, ANGLE=10;", [](const Element& e) { return e.septum.angle; }, kTenDegrees},
        KeyCase{"E: SEPTUM, DIST=12;", [](const Element& e) { return e.septum.dist; }, 12.0},
        KeyCase{"E: SEPTUM, THICK=3;", [](const Element& e) { return e.septum.thick; }, 3.0},
        KeyCase{"E: KICKER, K=2;", [](const Element& e) { return e.kicker.kick; }, 0.002},
        KeyCase{"E: KICKER, X=-15;", [](const Element& e) { return e.kicker.x; }, -0.015},
        KeyCase{"E: KICKER, T=4;", [](const Element& e) { return e.kicker.t; }, 4e-6},
        KeyCase{"E: KICKER, N=3;", [](const Element& e) { return double(e.kicker.order); }, 3.0},
        KeyCase{"E: OPTICSMARKER, BETAX=12, ALPHAX=-1;",
                [](const Element& e) { return e.markerOptics.betax + e.markerOptics.alphax; }, 11.0},
        KeyCase{"E: OPTICSMARKER, BETAY=3, ALPHAY=0.5;",
                [](const Element& e) { return e.markerOptics.betay * e.markerOptics.alphay; }, 1.5},
        KeyCase{"E: OPTICSMARKER, ETAX=0.1, ETAXP=0.01, ETAY=0.001, ETAYP=0.0001;",
                [](const Element& e) {
                  // Each term fills its own decimal place, so a key that was dropped would leave a
                  // gap in 0.1111.
                  return e.markerOptics.etax + e.markerOptics.etaxp + e.markerOptics.etay + e.markerOptics.etayp;
                },
                0.1111},
        KeyCase{"E: OPTICSMARKER, ORBITX=2;", [](const Element& e) { return e.markerOptics.orbitx; }, 0.002},
        KeyCase{"E: OPTICSMARKER, ORBITXP=3;", [](const Element& e) { return e.markerOptics.orbitxp; }, 0.003},
        KeyCase{"E: OPTICSMARKER, ORBITY=-1;", [](const Element& e) { return e.markerOptics.orbity; }, -0.001},
        KeyCase{"E: OPTICSMARKER, ORBITYP=5;", [](const Element& e) { return e.markerOptics.orbityp; }, 0.005},
        KeyCase{"E: OPTICSMARKER, ORBITDPP=1.5;", [](const Element& e) { return e.markerOptics.dpp; }, 0.015},
        KeyCase{"E: COMBINED, T=10, T1=10, T2=10;",
                [](const Element& e) { return e.combined.angle + e.combined.edge1 + e.combined.edge2; },
                3 * kTenDegrees},
        KeyCase{"E: COMBINED, K=-0.8;", [](const Element& e) { return e.combined.k; }, -0.8},
        KeyCase{"E: COMBINED, K1=0.5;", [](const Element& e) { return e.combined.k1in + 10 * e.combined.k1ex; }, 5.5},
        KeyCase{"E: COMBINED, K1IN=0.2, K1EX=0.3;", [](const Element& e) { return e.combined.k1in * e.combined.k1ex; },
                0.06},
        KeyCase{"E: COMBINED, GAP=25;", [](const Element& e) { return e.combined.gap; }, 0.025},
        KeyCase{"E: COMBINED, M=12;", [](const Element& e) { return e.combined.m; }, 12.0},
        KeyCase{"E: COMBINED, N=4;", [](const Element& e) { return double(e.combined.slices); }, 4.0},
        KeyCase{"E: PHOTONBEAM, XL=15;", [](const Element& e) { return e.photon.length; }, 15.0},
        KeyCase{"E: PHOTONBEAM, STYLE=1;", [](const Element& e) { return double(e.photon.style); }, 1.0},
        KeyCase{"E: PHOTONBEAM, SNAP=1;", [](const Element& e) { return double(e.photon.snap); }, 1.0},
        KeyCase{"E: PHOTONBEAM, SNAP=0;", [](const Element& e) { return double(e.photon.snap); }, 0.0},
        KeyCase{"E: PHOTONBEAM, SNAP;", [](const Element& e) { return double(e.photon.snap); }, 1.0},
        KeyCase{"E: PHOTONBEAM, L=3;", [](const Element& e) { return e.length; }, 0.0},
        KeyCase{"E: GIRDER, TYP=2;", [](const Element& e) { return double(e.girder.type); }, 2.0},
        KeyCase{"E: GIRDER, SHIFT=0.05;", [](const Element& e) { return e.girder.shift; }, 0.05},
        KeyCase{"E: MULTIPOLE, N=3, K=12;",
                [](const Element& e) { return e.multipole.bnl + 100 * e.multipole.order; }, 312.0},
        KeyCase{"E: MULTIPOLE, K=12;", [](const Element& e) { return double(e.multipole.order); }, 0.0},
        KeyCase{"E: OCTUPOLE, K=1E3;", [](const Element& e) { return e.multipole.bnl + e.multipole.order; }, 1004.0},
        KeyCase{"E: DECAPOLE;", [](const Element& e) { return double(e.multipole.order); }, 5.0},
        KeyCase{"E: H-CORRECTOR, DXP=0.5;", [](const Element& e) { return e.corrector.kick; }, 0.0005},
        KeyCase{"E: V-CORRECTOR, DYP=-0.5;", [](const Element& e) { return e.corrector.kick; }, -0.0005},
        // Keys of other kinds are ignored without a message.
        KeyCase{"E: QUADRUPOLE, T=10, K=1;", [](const Element& e) { return e.quad.k + e.bend.angle; }, 1.0},
        // Integer keys: rounded half to even; slice counts below 1 become 1.
        KeyCase{"E: SEXTUPOLE, N=2.5;", [](const Element& e) { return double(e.sext.slices); }, 2.0},
        KeyCase{"E: SEXTUPOLE, N=3.5;", [](const Element& e) { return double(e.sext.slices); }, 4.0},
        KeyCase{"E: SEXTUPOLE, N=0;", [](const Element& e) { return double(e.sext.slices); }, 1.0},
        KeyCase{"E: SEXTUPOLE, N=-128;", [](const Element& e) { return double(e.sext.slices); }, 1.0},
        KeyCase{"E: SEXTUPOLE, N=127;", [](const Element& e) { return double(e.sext.slices); }, 127.0},
        KeyCase{"E: GIRDER, TYP=2.5;", [](const Element& e) { return double(e.girder.type); }, 2.0}));

// A word counts as a kind if it begins with the keyword, so QUADRUPOLEX and CombinedFunction are
// accepted. Blanks inside the word are removed before the comparison, which lets "h - corrector"
// through.
TEST(ReadLattice, KindWordsAreComparedAsPrefixes) {
  const ReadOutcome r = Read("A: QUADRUPOLEX, K=1; B: h - corrector; C: OpticsMarker; D: CombinedFunction;");
  ASSERT_EQ(r.model.definedElements.size(), 4u);
  EXPECT_EQ(r.model.definedElements[0].kind, kQuadrupole);
  EXPECT_EQ(r.model.definedElements[1].kind, kHCorrector);
  EXPECT_EQ(r.model.definedElements[2].kind, kOpticsMarker);
  EXPECT_EQ(r.model.definedElements[3].kind, kCombined);
}

// None of the definitions has a key, so the values checked here are what the kind starts with. The
// flags record what was seen: an undulator and elements, but no segment.
TEST(ReadLattice, NewElementsGetTheirKindsDefaults) {
  const ReadOutcome r = Read("U: UNDULATOR; S: SEXTUPOLE; K: KICKER; P: PHOTONBEAM;");
  ASSERT_EQ(r.model.definedElements.size(), 4u);
  EXPECT_EQ(r.model.definedElements[0].undulator.gap, 1.0);
  EXPECT_EQ(r.model.definedElements[0].apertureX, 50.0);
  EXPECT_EQ(r.model.definedElements[1].sext.slices, 1);
  EXPECT_EQ(r.model.definedElements[2].kicker.order, 1);
  EXPECT_EQ(r.model.definedElements[3].photon.length, 20.0);
  EXPECT_TRUE(r.model.flags.hasUndulator);
  EXPECT_TRUE(r.model.flags.hasElements);
  EXPECT_FALSE(r.model.flags.hasSegments);
}

// Statements are evaluated once, in file order, which is why KQ and DT work and LQ, defined last,
// does not. An element keeps both the number and the text it came from, so the text remains
// available after a failed evaluation.
TEST(ReadLattice, ExpressionTextsAreKeptForExpressionKeys) {
  const ReadOutcome r = Read(
      "KQ = 1.25; DT = 2.5;"
      "Q: QUADRUPOLE, L = LQ, K = KQ * 2;"
      "B: BENDING, L=1, T = DT*4, T1 = DT, T2 = -DT, K = -KQ;"
      "S: SEXTUPOLE, K = KQ*10;"
      "LQ = 0.3;");
  ASSERT_EQ(r.model.definedElements.size(), 3u);
  const Element& q = r.model.definedElements[0];
  // KQ * 2 with KQ = 1.25.
  EXPECT_EQ(q.quad.k, 2.5);
  ASSERT_TRUE(q.quad.kExpr);
  EXPECT_EQ(*q.quad.kExpr, "KQ*2");  // blanks of element items are removed
  // LQ is defined after Q: the expression fails, reads as 0, and its text is kept.
  EXPECT_EQ(q.length, 0.0);
  // The pointer is checked before it is dereferenced on the next line, as a plain number leaves it
  // null.
  ASSERT_TRUE(q.lengthExpr);
  EXPECT_EQ(*q.lengthExpr, "LQ");
  EXPECT_EQ(r.lines, std::vector<std::string>{"LATTICE ERROR > expression \"L = LQ\" : variable \"LQ\" does not exist."});

  const Element& b = r.model.definedElements[1];
  // DT*4 is 2.5 * 4 = 10 degrees. The stored number is in radians while the text below stays in
  // degrees, so whoever evaluates the text again has to convert the result.
  EXPECT_DOUBLE_EQ(b.bend.angle, 4 * 2.5 * kTenDegrees / 10);  // 10 deg
  EXPECT_EQ(*b.bend.angleExpr, "DT*4");                          // kept in degrees
  EXPECT_EQ(*b.bend.edge1Expr, "DT");
  EXPECT_EQ(*b.bend.edge2Expr, "-DT");
  EXPECT_EQ(b.bend.k, -1.25);
  EXPECT_EQ(*b.bend.kExpr, "-KQ");
  EXPECT_FALSE(b.lengthExpr);  // a plain number keeps no expression
  EXPECT_EQ(r.model.definedElements[2].sext.k, 12.5);
}

TEST(ReadLattice, AnUndefinedVariableInAnElementLogsTheKeyAndStoresZero) {
  // The message names the key as well as the variable, so the reader of the log can find the item.
  // The element itself is kept and is the only one in the model.
  const ReadOutcome r = Read("QF: QUADRUPOLE, L=0.2, K=KQ;");
  const Element& q = OnlyElement(r);
  EXPECT_EQ(q.quad.k, 0.0);
  ASSERT_TRUE(q.quad.kExpr);
  EXPECT_EQ(*q.quad.kExpr, "KQ");
  EXPECT_EQ(r.lines, std::vector<std::string>{"LATTICE ERROR > expression \"K = KQ\" : variable \"KQ\" does not exist."});
}

// A value out of range stops the reading of that definition, but the element is kept with what it
// had so far. So K=5 after N=128 is not applied and k stays 0, and XL=3 after STYLE=-129 leaves
// the default 20. The range depends on the field: the N of a multipole may use the full 32-bit
// range, that of a sextupole or combined magnet only -128 to 127.
TEST(ReadLattice, ValuesOutsideTheRangeOfTheirFieldEndTheDefinition) {
  const ReadOutcome r = Read(
      "S: SEXTUPOLE, N=128, K=5;"
      "P: PHOTONBEAM, STYLE=-129, XL=3;"
      "M: MULTIPOLE, N=1E10, K=1;"
      "C: COMBINED, N=-129;");
  ASSERT_EQ(r.model.definedElements.size(), 4u);
  EXPECT_EQ(r.model.definedElements[0].sext.k, 0.0);
  EXPECT_EQ(r.model.definedElements[1].photon.length, 20.0);
  EXPECT_EQ(r.model.definedElements[2].multipole.bnl, 0.0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "LATTICE ERROR > S: N=128 is outside -128..127, rest of the definition ignored",
                         "LATTICE ERROR > P: STYLE=-129 is outside -128..127, rest of the definition ignored",
                         "LATTICE ERROR > M: N=1E10 is outside -2147483648..2147483647, rest of the definition ignored",
                         "LATTICE ERROR > C: N=-129 is outside -128..127, rest of the definition ignored"}));
}

// The reference inside the segment is cut in the same way as the definition, so the two still
// match and the item is recognised as an element. Blanks before the name do not use up any of the
// 15 characters.
TEST(ReadLattice, NamesAreCutTo15Characters) {
  const ReadOutcome r = Read("  A234567890123456789 : DRIFT; SEG : A234567890123456789;");
  EXPECT_EQ(OnlyElement(r).name, "A23456789012345");
  ASSERT_EQ(r.model.segments.size(), 1u);
  EXPECT_EQ(r.model.segments[0].items.at(0).name, "A23456789012345");
  EXPECT_TRUE(r.model.segments[0].items[0].isElement);
}

// --- Segments ------------------------------------------------------------------------------

TEST(ReadLattice, SegmentItemsWithCountsInversionAndPeriods) {
  // The items may refer to names that are not defined, such as INJ; the reader stores them without
  // a message. NPER sets the periods and is not an item, and the unknown key FOO is skipped
  // silently, which leaves two items.
  const ReadOutcome r = Read("CELL: D; RING: 3*CELL, -INJ, NPER=12, FOO=3;");
  ASSERT_EQ(r.model.segments.size(), 2u);
  const Segment& ring = r.model.segments[1];
  EXPECT_EQ(ring.name, "RING");
  EXPECT_EQ(ring.periods, 12);
  ASSERT_EQ(ring.items.size(), 2u);
  EXPECT_EQ(ring.items[0].name, "CELL");
  EXPECT_EQ(ring.items[0].repeat, 3);
  EXPECT_FALSE(ring.items[0].inverted);
  EXPECT_EQ(ring.items[1].name, "INJ");
  EXPECT_TRUE(ring.items[1].inverted);
  EXPECT_EQ(ring.items[1].repeat, 1);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.model.flags.hasSegments);
}

// The minus is looked for first and the rest is then split at the asterisk. So -2*CELL keeps its
// count of 2, while 2*-CELL becomes an inverted CELL with a count of 1.
TEST(ReadLattice, EverythingBeforeAMinusIsDropped) {
  const ReadOutcome r = Read("S: 2*-CELL, -2*CELL, *CELL;");
  const std::vector<SegmentItem>& items = r.model.segments.at(0).items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].repeat, 1);  // the count before the "-" is lost
  EXPECT_TRUE(items[0].inverted);
  EXPECT_EQ(items[1].repeat, 2);
  EXPECT_TRUE(items[1].inverted);
  EXPECT_EQ(items[2].repeat, 1);  // no count: 1
  EXPECT_EQ(items[2].name, "CELL");
}

// Whether an item is an element is settled when its segment is read and is not revised later. Q
// comes after CELL, so its item stays marked as a segment reference even though the element exists
// at the end.
TEST(ReadLattice, ElementsDefinedAfterASegmentAreSegmentReferencesThere) {
  const ReadOutcome r = Read("D: DRIFT; CELL: D, Q; Q: QUADRUPOLE;");
  const std::vector<SegmentItem>& items = r.model.segments.at(0).items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].isElement);
  EXPECT_FALSE(items[1].isElement);
}

// Each comma separates two items, so "D,,D," gives four: D, an empty one, D and another empty one.
// They are kept in place and are not elements.
TEST(ReadLattice, EmptySegmentItemsHaveEmptyNames) {
  const ReadOutcome r = Read("D: DRIFT; CELL: D,,D,;");
  const std::vector<SegmentItem>& items = r.model.segments.at(0).items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].name, "");
  EXPECT_FALSE(items[1].isElement);
  EXPECT_EQ(items[3].name, "");
}

// A bad count drops the whole item, so only 255*D, the largest allowed count, is left in S. A bad
// NPER is ignored and the periods stay at 1. Neither place evaluates expressions: 2*3 is refused,
// while the plain number 2.5 is rounded to 2.
TEST(ReadLattice, InvalidCountsAndPeriodsAreReported) {
  const ReadOutcome r = Read("D: DRIFT; S: 256*D, X*D, 0*D, 255*D, NPER=0; T: D, NPER=2*3; U: D, NPER=2.5;");
  ASSERT_EQ(r.model.segments.size(), 3u);
  ASSERT_EQ(r.model.segments[0].items.size(), 1u);
  EXPECT_EQ(r.model.segments[0].items[0].repeat, 255);
  EXPECT_EQ(r.model.segments[0].periods, 1);
  EXPECT_EQ(r.model.segments[1].periods, 1);
  EXPECT_EQ(r.model.segments[2].periods, 2);  // rounded half to even
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{
                "LATTICE ERROR > segment S: repetition count of 256*D is not a whole number 1..255, item ignored",
                "LATTICE ERROR > segment S: repetition count of X*D is not a whole number 1..255, item ignored",
                "LATTICE ERROR > segment S: repetition count of 0*D is not a whole number 1..255, item ignored",
                "LATTICE ERROR > segment S: NPER=0 is not a number of periods 1..65535, ignored",
                "LATTICE ERROR > segment T: NPER=2*3 is not a number of periods 1..65535, ignored"}));
}

// --- Global statements and variables -------------------------------------------------------

TEST(ReadLattice, GlobalParametersTakePlainNumbersOnly) {
  // Each value differs from the others in its group, so two keys stored in each other's field
  // would make the comparison of the lists fail.
  const ReadOutcome r = Read(
      "ENERGY = 2.4E0; BETAX=12; ALPHAX=-1; BETAY=3; ALPHAY=0.5; ETAX=0.2; ETAXP=0.01; ETAY=0.003; "
      "ETAYP=0.0004; ORBITX=0.001; ORBITXP=0.002; ORBITY=0.003; ORBITYP=0.004; DPP=0.01;");
  EXPECT_TRUE(r.lines.empty());
  const GlobType& g = r.model.glob;
  EXPECT_EQ(g.energy, 2.4);
  const TwissValues& t = g.initialOptics.initial;
  EXPECT_EQ(std::vector<double>({t.betax, t.alphax, t.betay, t.alphay, t.etax, t.etaxp, t.etay, t.etayp}),
            std::vector<double>({12, -1, 3, 0.5, 0.2, 0.01, 0.003, 0.0004}));
  // The global orbit values are stored as written, unlike ORBITX and the like in an OPTICSMARKER,
  // which are scaled to a thousandth.
  const OrbitValues& o = g.initialOptics.orbitInitial;
  EXPECT_EQ(std::vector<double>({o.x, o.xp, o.y, o.yp, g.initialOptics.dpp}),
            std::vector<double>({0.001, 0.002, 0.003, 0.004, 0.01}));
  // A name that is a global parameter must not also become a variable.
  EXPECT_TRUE(r.model.variables.empty());
}

// The value keeps its default of 1.0 instead of taking the leading 2 of the text.
TEST(ReadLattice, AnEnergyExpressionIsNotEvaluated) {
  const ReadOutcome r = Read("ENERGY = 2*1.2;");
  EXPECT_EQ(r.model.glob.energy, 1.0);
  EXPECT_EQ(r.lines, std::vector<std::string>{"LATTICE ERROR > ENERGY = 2*1.2 is not a plain number, ignored"});
}

TEST(ReadLattice, ANonPositiveEnergyIsRefusedAndTheDefaultKept) {
  // The cases include both signs of zero and 1E-400, which is too small for a double and does not
  // count as positive. The message repeats the text as written, so each case has its own expected
  // line.
  for (const std::string value : {"-3", "0", "-0.0", "1E-400"}) {
    const ReadOutcome r = Read("ENERGY = " + value + ";");
    EXPECT_EQ(r.model.glob.energy, 1.0) << value;
    EXPECT_EQ(r.lines, std::vector<std::string>{"LATTICE ERROR > ENERGY = " + value +
                                                " is not a positive energy in GeV, ignored"});
  }
}

// ORBITDPP is a key only inside an OPTICSMARKER. As a statement of its own it is an ordinary name,
// and the global momentum deviation stays at 0.
TEST(ReadLattice, OrbitDppIsAVariableAndDppTheMomentumDeviation) {
  const ReadOutcome r = Read("ORBITDPP=0.001;");
  ASSERT_EQ(r.model.variables.size(), 1u);
  EXPECT_EQ(r.model.variables[0].name, "ORBITDPP");
  EXPECT_EQ(r.model.glob.initialOptics.dpp, 0.0);
}

// Unlike element items, variables keep the blanks of their text, and evaluation stops at the first
// one: "A + B" gives the value of A, which is 2, whereas "(A+B)*2" gives (2 + 3) * 2 = 10. A plain
// number such as 5 leaves the expression empty.
TEST(ReadLattice, VariablesKeepTheirExpressionTextWithBlanks) {
  const ReadOutcome r = Read("a = 2; b = 3; x = a + b; y = (a+b)*2; z = 5;");
  ASSERT_EQ(r.model.variables.size(), 5u);
  EXPECT_EQ(r.model.variables[2].expression, "A + B");
  EXPECT_EQ(r.model.variables[2].value, 2.0);  // the blank ends the expression
  EXPECT_EQ(r.model.variables[3].value, 10.0);
  EXPECT_EQ(r.model.variables[3].expression, "(A+B)*2");
  EXPECT_EQ(r.model.variables[4].expression, "");
}

// A variable whose expression fails is not stored at all, unlike an element key, which falls back
// to 0. B reads C before it is defined and D divides by zero, so A, C and the long name are left,
// in that order. The second A is refused and the first value stays.
TEST(ReadLattice, VariableErrors) {
  const ReadOutcome r = Read("A = 1; A = 2; B = C*2; C = 1; D = 1/0; LONGVARIABLENAME = 4;");
  ASSERT_EQ(r.model.variables.size(), 3u);
  EXPECT_EQ(r.model.variables[0].value, 1.0);
  EXPECT_EQ(r.model.variables[1].name, "C");
  EXPECT_EQ(r.model.variables[2].name, "LONGVARIABLE");  // cut to 12 characters
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "LATTICE ERROR > duplicate variable A",
                         "LATTICE ERROR > expression \"B = C*2\" : variable \"C\" does not exist.",
                         "LATTICE ERROR > expression \"D = 1/0\" : division by zero."}));
}

// Blanks around each piece are trimmed and no separator is put between the pieces. The title is in
// upper case, like any other statement text.
TEST(ReadLattice, TitleStatementsAreAppended) {
  const ReadOutcome r = Read("TITLE = Ring ; Title=A;");
  EXPECT_EQ(r.model.glob.title, "RINGA");
}

TEST(ReadLattice, SideFileNamesAreFormedInTheWorkingDirectory) {
  LatticeModel model;
  // The directory is set before reading and survives the reset that ReadLattice begins with, or
  // the names below would lack it.
  model.workingDirectory = "/nonexistent-zan-dir/";
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  ReadLattice("CALIBRATION = cal; ALLOCATION = magnets.DAT;", model, log);
  // A name without an extension gets .dat, while one that has an extension keeps it. The names are
  // in upper case because statements are.
  EXPECT_EQ(model.calibrationFile, "/nonexistent-zan-dir/CAL.dat");
  EXPECT_EQ(model.allocationFile, "/nonexistent-zan-dir/MAGNETS.DAT");
  EXPECT_FALSE(model.flags.currentsAvailable);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            " WARNING calibration file /nonexistent-zan-dir/CAL.dat does not exist",
                            " WARNING allocation file /nonexistent-zan-dir/MAGNETS.DAT does not exist"}));
}

// --- Messages -------------------------------------------------------------------------------

TEST(ReadLattice, DuplicatesAndInvalidLines) {
  // The third statement names no kind, so it becomes a segment called Q that refers to Q.
  // Duplicate names are reported but nothing is removed, which leaves three elements (Q, Q, D) and
  // one segment. The invalid lines are still partly used: X takes the 1 before the second equals
  // sign, and D becomes a drift without a length.
  const ReadOutcome r = Read("Q: QUADRUPOLE; Q: DRIFT; Q: Q;X = 1 = 2;D: DRIFT: L=1;");
  EXPECT_EQ(r.model.definedElements.size(), 3u);  // duplicates are kept
  EXPECT_EQ(r.model.segments.size(), 1u);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "LATTICE ERROR > duplicate entry: Q",
                         "LATTICE ERROR > duplicate entry: Q",
                         "LATTICE ERROR > duplicate entry: Q",
                         "LATTICE ERROR > invalid input line : X = 1 = 2",
                         "LATTICE ERROR > invalid input line : DRIFT: L=1"}));
  EXPECT_EQ(r.model.variables.at(0).value, 1.0);
  EXPECT_EQ(r.model.definedElements.back().length, 0.0);  // "DRIFT:L=1" is the kind word only
}

TEST(ReadLattice, LimitsOfElementsAndSegmentsAreEnforcedWithAMessage) {
  std::string text;
  // The loops run up to and including the limit, so each makes one definition more than is
  // allowed. Numbering starts at 0, so the refused ones are D20000 and S500.
  for (int i = 0; i <= kMaxElements; ++i) text += "D" + std::to_string(i) + ": DRIFT, L=1;";
  for (int i = 0; i <= kMaxSegments; ++i) text += "S" + std::to_string(i) + ": D0;";
  // An element after the segments shows that reading goes on past a refused entry and that the
  // limit still holds.
  text += "LAST: DRIFT;";
  const ReadOutcome r = Read(text);
  EXPECT_EQ(r.model.definedElements.size(), static_cast<std::size_t>(kMaxElements));
  EXPECT_EQ(r.model.segments.size(), static_cast<std::size_t>(kMaxSegments));
  // Comparing all lines also shows that each refused definition is reported once, and that the
  // segments, which refer to D0, cause no other message.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"LATTICE ERROR > more than 20000 elements, D20000 ignored",
                                               "LATTICE ERROR > more than 500 segments, S500 ignored",
                                               "LATTICE ERROR > more than 20000 elements, LAST ignored"}));
}

// The model is filled with an old variable and an energy of 3 beforehand, since with a new model
// the test could not tell a reset from no reset.
TEST(ReadLattice, ResetsTheModelFirst) {
  LatticeModel model;
  MessageLog log;
  model.variables.push_back(Variable{"OLD", 1.0, "", false, -1});
  model.glob.energy = 3.0;
  ReadLattice("D: DRIFT;", model, log);
  EXPECT_TRUE(model.variables.empty());
  EXPECT_EQ(model.glob.energy, 1.0);
  EXPECT_EQ(model.activeSegment, " ");
}

// --- Title comment and files ----------------------------------------------------------------

TEST(ReadTitleComment, TakesTheTitleInTheCaseWritten) {
  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  model.glob.title = "FROM STATEMENT";
  // The first comment only ends in "com" and must not be taken for the title, which has to stand
  // directly after the opening brace. The second one spans two lines, and its title comes out on
  // one line with a single blank between "ring" and "Mark". The title keeps its case because this
  // works on the raw text and not on the statements; it replaces the one set by a TITLE statement.
  ReadTitleComment("{ telecom}\n{com Storage ring\n Mark Two com} D: DRIFT;", model, log);
  EXPECT_EQ(model.glob.title, "Storage ring Mark Two");
  EXPECT_EQ(sink.lines, std::vector<std::string>{"   \"Storage ring Mark Two\""});

  // An empty title comment still counts and clears the earlier title.
  ReadTitleComment("{com}", model, log);
  EXPECT_EQ(model.glob.title, "");
  ReadTitleComment("no title comment", model, log);
  EXPECT_EQ(model.glob.title, "");
  EXPECT_EQ(sink.lines.size(), 1u);  // an empty title is not logged
}

// Gives each test its own directory, log and sink. GoogleTest creates a new object for each test,
// so log lines do not carry over from one to the next.
class LatticeFile : public testing::Test {
 protected:
  void SetUp() override {
    // The test name is part of the path, so tests running at the same time do not delete each
    // other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("zan_reader_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left behind by a run that broke off before TearDown would otherwise still be there.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    log_.SetSink(&sink_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    // Binary mode keeps the written line ends exactly as given on every platform. The stream is a
    // temporary, so it is flushed and closed at the end of this statement and the file is complete
    // when the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
  MessageLog log_;
  CollectingLogSink sink_;
};

TEST_F(LatticeFile, ReadsTheFileAndLogsCountsAndTitle) {
  // The text begins with a UTF-8 byte-order mark and uses CR LF line ends, as some editors write
  // them.
  const std::filesystem::path path =
      Write("ring.zan", "\xEF\xBB\xBF{com Test ring com}\r\nEnergy = 3;\r\nD: Drift, L=1;\r\nRing: D, D;\r\n");
  LatticeModel model;
  // The read has to succeed before the checks below mean anything, hence the fatal form.
  ASSERT_TRUE(ReadLatticeFile(path, model, log_));
  EXPECT_EQ(model.glob.energy, 3.0);  // the byte-order mark does not spoil the first statement
  EXPECT_EQ(model.latticeFileName, path.string());
  // The directory is stored with a trailing slash, so that a side file name can simply be appended
  // to it.
  EXPECT_EQ(model.workingDirectory, dir_.string() + "/");
  EXPECT_EQ(model.glob.title, "Test ring");
  // The counts come first and the title second. The segment has two items but counts as one, and
  // the element it uses twice is also counted once.
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"   Read " + path.string() + ": 1 elements and 1 segments.",
                                                   "   \"Test ring\""}));
}

// The model is given values that a reset would wipe, so the test shows that the file is opened and
// read before the model is touched. A path that does not exist and one that exists but cannot be
// read give different messages.
TEST_F(LatticeFile, AMissingOrUnreadableFileLeavesTheModelUnchanged) {
  LatticeModel model;
  model.glob.energy = 6.0;
  model.latticeFileName = "kept.zan";
  const std::filesystem::path missing = dir_ / "missing.zan";
  EXPECT_FALSE(ReadLatticeFile(missing, model, log_));
  EXPECT_FALSE(ReadLatticeFile(dir_, model, log_));  // a directory cannot be read as a file
  EXPECT_EQ(model.glob.energy, 6.0);
  EXPECT_EQ(model.latticeFileName, "kept.zan");
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{" ERROR file " + missing.string() + " does not exist !",
                                                   " ERROR can not read " + dir_.string() + " !"}));
}

}  // namespace
}  // namespace zan
