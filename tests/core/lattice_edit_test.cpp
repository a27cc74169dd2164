/*
 * Exercises the functions that edit a LatticeModel in place: adding elements and variables,
 * renaming an element together with the segment items that refer to it, resetting apertures,
 * inverting dipoles and turning a comment into a title. Operations that can refuse return an
 * EditStatus, whose ok flag and message are checked along with the model left behind. The rename
 * tests share one small lattice that a fixture builds anew for each test, and they address the
 * element QF by its index 0.
 */
#include "core/editing/lattice_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

TEST(ValidName, LetterOrUnderscoreThenLettersDigitsUnderscores) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (const Case& c : {Case{"QF", true}, Case{"_A1", true}, Case{"q1_x", true}, Case{"Q", true},
                        Case{"1QF", false}, Case{"", false}, Case{"Q-F", false}, Case{"Q F", false},
                        Case{"QF.", false}, Case{"-QF", false}}) {
    EXPECT_EQ(ValidName(c.name), c.valid) << '"' << c.name << '"';
  }
}

TEST(AddElement, DefaultsOfTheKindAndTheGlobalApertures) {
  LatticeModel model;
  // Set before the add, because the new element is expected to start with these apertures and not
  // with built-in ones.
  model.glob.defaultApertureX = 30.0;
  model.glob.defaultApertureY = 20.0;
  ASSERT_TRUE(AddElement(model, "U1", kUndulator).ok);
  ASSERT_EQ(model.definedElements.size(), 1u);
  const Element& u = model.definedElements[0];
  EXPECT_EQ(u.name, "U1");
  EXPECT_EQ(u.kind, kUndulator);
  EXPECT_EQ(u.apertureX, 30.0);
  EXPECT_EQ(u.apertureY, 20.0);
  EXPECT_EQ(u.undulator.gap, 1.0);
  EXPECT_TRUE(model.flags.hasElements);
  EXPECT_TRUE(model.flags.hasUndulator);
}

TEST(AddElement, InvalidNameIsRefused) {
  LatticeModel model;
  const EditStatus status = AddElement(model, "1QF", kQuadrupole);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.message, "Invalid element/variable/segment name: 1QF");
  EXPECT_TRUE(model.definedElements.empty());
  EXPECT_EQ(AddVariable(model, "2K").message, "Invalid element/variable/segment name: 2K");
  EXPECT_TRUE(model.variables.empty());
}

TEST(AddElement, TheThousandAndFirstDefinitionIsRefused) {
  LatticeModel model;
  // The names D0, D1 and so on are valid and distinct, so the refusal after the loop can come only
  // from the number of definitions.
  for (int i = 0; i < kMaxElements; ++i) ASSERT_TRUE(AddElement(model, "D" + std::to_string(i), kDrift).ok);
  const EditStatus status = AddElement(model, "ONEMORE", kDrift);
  EXPECT_FALSE(status.ok);
  EXPECT_FALSE(status.message.empty());
  EXPECT_EQ(model.definedElements.size(), static_cast<std::size_t>(kMaxElements));
}

TEST(AddVariable, ValueZeroWithoutExpression) {
  LatticeModel model;
  ASSERT_TRUE(AddVariable(model, "KQF").ok);
  ASSERT_EQ(model.variables.size(), 1u);
  EXPECT_EQ(model.variables[0].name, "KQF");
  EXPECT_EQ(model.variables[0].value, 0.0);
  EXPECT_TRUE(model.variables[0].expression.empty());
  EXPECT_EQ(model.variables[0].knob, -1);
}

class RenameTest : public ::testing::Test {
 protected:
  // The elements come before the segments, since AddSegment marks an item as an element reference
  // only if that name is already defined. QF is added first and so has index 0. The variable KQF
  // is there for the name clash checked below.
  void SetUp() override {
    b.Add("QF", kQuadrupole);
    b.Add("QD", kQuadrupole);
    b.Add("D", kDrift);
    b.model.variables.emplace_back().name = "KQF";
    b.AddSegment("CELL", {"QF", "D", "-QD", "D", "QF"});
    b.AddSegment("ARC", {"CELL", "2*QF", "-QF"});
    b.AddSegment("RING", {"4*ARC", "QD"});
  }
  LatticeBuilder b;
};

TEST_F(RenameTest, SegmentsUsingTheElementAreListedOnceEach) {
  // CELL holds QF twice and ARC holds it as 2*QF and -QF, yet each is listed once. RING reaches QF
  // only through ARC and is not listed.
  EXPECT_EQ(SegmentsUsingElement(b.model, "QF"), (std::vector<std::string>{"CELL", "ARC"}));
  EXPECT_EQ(ElementRenameQuestion({"CELL", "ARC"}),
            "This element is used by the following segments:  CELL ARC Change name and entries in all these "
            "segments?");
  EXPECT_TRUE(SegmentsUsingElement(b.model, "NOTUSED").empty());
}

TEST_F(RenameTest, RenamingChangesEveryItemThatRefersToTheElement) {
  RenameElement(b.model, 0, "QF2");
  EXPECT_EQ(b.model.definedElements[0].name, "QF2");
  const auto names = [](const Segment& s) {
    std::vector<std::string> out;
    for (const SegmentItem& item : s.items) out.push_back(item.name);
    return out;
  };
  EXPECT_EQ(names(b.model.segments[0]), (std::vector<std::string>{"QF2", "D", "QD", "D", "QF2"}));
  EXPECT_EQ(names(b.model.segments[1]), (std::vector<std::string>{"CELL", "QF2", "QF2"}));
  // Only the name changes: 2*QF becomes 2*QF2 and -QF becomes -QF2.
  EXPECT_EQ(b.model.segments[1].items[1].repeat, 2);
  EXPECT_TRUE(b.model.segments[1].items[2].inverted);
  EXPECT_EQ(names(b.model.segments[2]), (std::vector<std::string>{"ARC", "QD"}));
}

TEST_F(RenameTest, NewNameMustBeValidAndFree) {
  struct Case {
    const char* name;
    const char* message;  // empty: allowed
  };
  // Elements, variables and segments share one set of names, so QD, KQF and CELL are all taken,
  // and the same message serves the three.
  for (const Case& c : {Case{"QF2", ""}, Case{"1QF", "Invalid element/variable/segment name: 1QF"},
                        Case{"QD", "An element or segment with name QD exists already!"},
                        Case{"KQF", "An element or segment with name KQF exists already!"},
                        Case{"CELL", "An element or segment with name CELL exists already!"}}) {
    const EditStatus status = CheckElementRename(b.model, 0, c.name);
    EXPECT_EQ(status.ok, std::string(c.message).empty()) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
}

TEST(SetAllApertures, EveryDefinitionGetsTheDefaults) {
  LatticeBuilder b;
  b.Add("QF", kQuadrupole).apertureX = 10.0;
  b.Add("B", kBending).apertureY = 5.0;
  b.model.glob.defaultApertureX = 35.0;
  b.model.glob.defaultApertureY = 12.5;
  SetAllApertures(b.model);
  for (const Element& e : b.model.definedElements) {
    EXPECT_EQ(e.apertureX, 35.0) << e.name;
    EXPECT_EQ(e.apertureY, 12.5) << e.name;
  }
}

TEST(InvertDipolePolarities, AnglesAndHorizontalDispersionChangeSign) {
  LatticeBuilder b;
  {
    // Each block ends the use of its reference before the next Add, which may move the stored
    // elements.
    Element& e = b.AddBend("B", 1.0, 10.0);
    e.bend.edge1 = 0.1;
    e.bend.edge2 = -0.2;
    e.bend.k = -0.5;
    e.bend.angleExpr = MakeExpr("PHI");
  }
  {
    Element& e = b.Add("CO", kCombined, 1.0);
    e.combined.angle = 0.05;
    e.combined.edge1 = 0.01;
    e.combined.edge2 = 0.02;
    e.combined.k = 1.5;
  }
  b.Add("QF", kQuadrupole).quad.k = 1.2;
  // A reference into the model, so the checks after the call see the changed values.
  OpticalFunctions& o = b.model.glob.initialOptics;
  o.initial.etax = 0.3;
  o.initial.etaxp = -0.01;
  o.initial.etay = 0.02;
  o.final.etax = 0.4;
  o.final.etaxp = 0.05;

  InvertDipolePolarities(b.model);
  const Element& bend = b.model.definedElements[0];
  // Changing a sign is exact in floating point, so plain equality is enough here.
  EXPECT_EQ(bend.bend.angle, -10.0 * kDegree);
  EXPECT_EQ(bend.bend.edge1, -0.1);
  EXPECT_EQ(bend.bend.edge2, 0.2);
  EXPECT_EQ(bend.bend.k, -0.5) << "the gradient keeps its sign";
  EXPECT_EQ(*bend.bend.angleExpr, "PHI") << "expressions stay as they are";
  const Element& combined = b.model.definedElements[1];
  EXPECT_EQ(combined.combined.angle, -0.05);
  EXPECT_EQ(combined.combined.edge1, -0.01);
  EXPECT_EQ(combined.combined.edge2, -0.02);
  EXPECT_EQ(combined.combined.k, 1.5);
  EXPECT_EQ(b.model.definedElements[2].quad.k, 1.2);
  EXPECT_EQ(o.initial.etax, -0.3);
  EXPECT_EQ(o.initial.etaxp, 0.01);
  EXPECT_EQ(o.initial.etay, 0.02);
  EXPECT_EQ(o.final.etax, -0.4);
  EXPECT_EQ(o.final.etaxp, -0.05);
}

TEST(TitleFromComment, BracesBecomeBlanks) {
  // Each brace becomes one blank and the blanks already there stay, so the length is kept: the
  // closing brace and the blank before Ring give two blanks.
  EXPECT_EQ(TitleFromComment("{com} Ring {2}"), " com  Ring  2 ");
  EXPECT_EQ(TitleFromComment("plain"), "plain");
}

}  // namespace
}  // namespace zan
