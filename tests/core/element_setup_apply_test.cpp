/*
 * Types text into the setup grid of an element and checks what reaches the element. Each test
 * makes an element, renders all its rows as text, replaces one cell and hands the whole grid to
 * ApplySetupCells with an evaluator over the fixture's variables. Because the whole grid is
 * applied, the rows that were not retyped take part as well: their numbers must survive and their
 * expressions are evaluated again. The outcome is read from the element itself and from the
 * returned errors and putBack rows, which differ between the editor mode and the working copy
 * mode.
 */
#include "core/editing/element_setup_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// The grid of an element as the dialog shows it, with some rows retyped.
class GridTest : public ::testing::Test {
 protected:
  // KQF has to stay the first variable, since a test changes its value through variables[0].
  void SetUp() override {
    model.variables.emplace_back().name = "KQF";
    model.variables.back().value = 1.5;
    model.variables.emplace_back().name = "PHI";
    model.variables.back().value = 20.0;
  }

  // Cell i belongs to row i of ElementSetupRows, the same order by which Type() picks the cell to
  // replace.
  std::vector<std::string> Shown(const Element& e) {
    std::vector<std::string> cells;
    for (const SetupRow& row : ElementSetupRows(e.kind)) cells.push_back(SetupRowText(e, row));
    return cells;
  }
  // The label must match exactly, trailing blanks included, as in "Number of slices ". An unknown
  // label records a failure and yields row 0, so the test runs on instead of indexing out of
  // range.
  std::size_t Row(int kind, std::string_view label) {
    const std::vector<SetupRow> rows = ElementSetupRows(kind);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].label == label) return i;
    }
    ADD_FAILURE() << label;
    return 0;
  }
  // Applies the shown grid with `row` retyped.
  SetupApplied Type(Element& e, std::string_view label, const std::string& text,
                    SetupMode mode = SetupMode::kEditor) {
    std::vector<std::string> cells = Shown(e);
    cells[Row(e.kind, label)] = text;
    // Built anew for each call, so a variable changed between two calls counts in the next one.
    ExpressionEvaluator evaluator(model.variables);
    return ApplySetupCells(e, cells, mode, evaluator);
  }
  static Element Make(int kind, double length = 0.0) {
    Element e;
    e.name = "E";
    // The length is assigned after this call, so the argument replaces whatever length the
    // initialisation leaves.
    InitElement(e, kind, GlobType{});
    e.length = length;
    return e;
  }

  LatticeModel model;
};

TEST_F(GridTest, FullGapHeightIsTypedInMillimetres) {
  Element bend = Make(kBending, 1.0);
  const SetupApplied applied = Type(bend, "Full gap height", "5");
  EXPECT_TRUE(applied.errors.empty());
  EXPECT_DOUBLE_EQ(bend.bend.gap, 0.005);  // one division by 1000: within an ulp
}

// Looking at an element and pressing "Done" must not round it to the digits shown.
TEST_F(GridTest, UntouchedRowsKeepEveryDigit) {
  Element quad = Make(kQuadrupole, 0.123456789123);
  quad.quad.k = 1.23456789012345;
  quad.apertureX = 12.3456789;
  ExpressionEvaluator evaluator(model.variables);
  ASSERT_TRUE(ApplySetupCells(quad, Shown(quad), SetupMode::kEditor, evaluator).errors.empty());
  // Compared exactly on purpose: a value read back from its rounded cell text would lose its last
  // digits and fail here.
  EXPECT_EQ(quad.length, 0.123456789123);
  EXPECT_EQ(quad.quad.k, 1.23456789012345);
  EXPECT_EQ(quad.apertureX, 12.3456789);
}

TEST_F(GridTest, ExpressionsAreStoredWhereTheyMayStand) {
  Element quad = Make(kQuadrupole, 0.2);
  EXPECT_TRUE(Type(quad, "Strength Kq = B'/B*rho", "2*kqf").errors.empty());
  // KQF is 1.5, so 2*KQF gives 3.
  EXPECT_EQ(quad.quad.k, 3.0);
  ASSERT_TRUE(quad.quad.kExpr);
  EXPECT_EQ(*quad.quad.kExpr, "2*KQF") << "upper-cased";

  // Re-applying the same text keeps the same expression object (a working copy sharing it
  // stays equal to its definition).
  const ExprRef before = quad.quad.kExpr;
  model.variables[0].value = 2.0;
  // Only the length is retyped. The strength cell still shows 2*KQF and is evaluated with the new
  // KQF of 2, which gives 4.
  Type(quad, "Length", "0.2");
  EXPECT_EQ(quad.quad.kExpr, before);
  EXPECT_EQ(quad.quad.k, 4.0) << "an expression is evaluated anew";

  Type(quad, "Strength Kq = B'/B*rho", "");
  EXPECT_FALSE(quad.quad.kExpr) << "an empty field removes the expression";
  // The last evaluated number stays when the expression goes.
  EXPECT_EQ(quad.quad.k, 4.0);

  quad.quad.kExpr = MakeExpr("KQF");
  // The comma is taken as a decimal point.
  Type(quad, "Strength Kq = B'/B*rho", "1,25");
  EXPECT_FALSE(quad.quad.kExpr) << "a number replaces the expression";
  EXPECT_EQ(quad.quad.k, 1.25);
}

TEST_F(GridTest, AngleExpressionsAreInDegrees) {
  Element bend = Make(kBending, 1.0);
  EXPECT_TRUE(Type(bend, "Bending angle", "PHI/2").errors.empty());
  // PHI is 20, so the cell means 10 degrees. The number is stored in radians while the expression
  // keeps its typed form.
  EXPECT_DOUBLE_EQ(bend.bend.angle, 10.0 * kDegree);  // value × pi/180: one rounding
  ASSERT_TRUE(bend.bend.angleExpr);
  EXPECT_EQ(*bend.bend.angleExpr, "PHI/2");
}

TEST_F(GridTest, RowsWithoutExpressionsTakeTheValueOnly) {
  Element sext = Make(kSextupole, 0.1);
  EXPECT_TRUE(Type(sext, "B3 [ *L ] = B\"/(2 B*rho)[ *L ]", "KQF*10").errors.empty());
  EXPECT_EQ(sext.sext.k, 15.0);
}

TEST_F(GridTest, EvaluationErrorNamesTheRowAndStoresNothing) {
  Element quad = Make(kQuadrupole, 0.2);
  quad.quad.k = 0.7;
  const SetupApplied applied = Type(quad, "Strength Kq = B'/B*rho", "NOPE*2");
  // The message is the row label, a line break and then the text about the unknown variable.
  EXPECT_EQ(applied.errors,
            std::vector<std::string>{"Error for Strength Kq = B'/B*rho\nvariable \"NOPE\" does not exist."});
  EXPECT_EQ(quad.quad.k, 0.7);
  EXPECT_FALSE(quad.quad.kExpr);
}

TEST_F(GridTest, WorkingCopyRefusesChangedExpressions) {
  Element quad = Make(kQuadrupole, 0.2);
  quad.quad.k = 0.7;
  SetupApplied applied = Type(quad, "Strength Kq = B'/B*rho", "2*KQF", SetupMode::kWorkingCopy);
  // putBack holds row indices of the grid, not labels.
  EXPECT_EQ(applied.putBack, std::vector<std::size_t>{Row(kQuadrupole, "Strength Kq = B'/B*rho")});
  EXPECT_EQ(quad.quad.k, 0.7);
  EXPECT_FALSE(quad.quad.kExpr);

  // A number is fine where there was none; the element's own expression is evaluated anew but
  // cannot be replaced, not even by a number.
  applied = Type(quad, "Strength Kq = B'/B*rho", "0.9", SetupMode::kWorkingCopy);
  EXPECT_TRUE(applied.putBack.empty());
  EXPECT_EQ(quad.quad.k, 0.9);
  quad.quad.kExpr = MakeExpr("KQF");
  // The strength cell shows KQF unchanged, so it is not put back, and its value 1.5 replaces the
  // 0.9 typed before.
  applied = Type(quad, "Length", "0.3", SetupMode::kWorkingCopy);
  EXPECT_TRUE(applied.putBack.empty());
  EXPECT_EQ(quad.quad.k, 1.5);
  EXPECT_EQ(quad.length, 0.3);
  applied = Type(quad, "Strength Kq = B'/B*rho", "2", SetupMode::kWorkingCopy);
  EXPECT_EQ(applied.putBack.size(), 1u);
  EXPECT_EQ(*quad.quad.kExpr, "KQF");
  EXPECT_EQ(quad.quad.k, 1.5);
}

TEST_F(GridTest, IntegerRowsAreRoundedAndBounded) {
  struct Case {
    int kind;
    const char* label;
    const char* text;
    int expected;  // -1: refused
  };
  // In these cases a value below the lower bound is raised to it, while one above the upper bound
  // is refused. For example 2.6 slices become 3 and 0 slices become 1, but 1000 slices give an
  // error; multipole order 1 becomes 2, and girder type 3 is refused.
  const std::vector<Case> cases = {
      {kSextupole, "Number of slices ", "2.6", 3},   {kSextupole, "Number of slices ", "0", 1},
      {kCombined, "Number of slices ", "-4", 1},     {kSextupole, "Number of slices ", "1000", -1},
      {kKicker, "Multipole order n", "-5", 1},       {kMultipole, "Multipole order n", "1", 2},
      {kMultipole, "Multipole order n", "3.4", 3},   {kGirder, "Girder type (0,1,2)", "3", -1},
      {kGirder, "Girder type (0,1,2)", "1.6", 2},    {kPhotonBeam, "Style (0=solid, 1=dotted)", "0.4", 0},
      {kPhotonBeam, "Save to SNAPfile (0=off, 1=on)", "1", 1},
  };
  for (const Case& c : cases) {
    Element e = Make(c.kind, 1.0);
    const std::size_t row = Row(c.kind, c.label);
    const SetupRow setup = ElementSetupRows(c.kind)[row];
    // Read through the row's own accessor, so one loop serves all kinds; a refused text must leave
    // this value as it was.
    const double before = setup.get(e);
    const SetupApplied applied = Type(e, c.label, c.text);
    if (c.expected < 0) {
      // Has to stop the test on a mismatch, because the next line reads errors[0].
      ASSERT_EQ(applied.errors.size(), 1u) << c.label << " " << c.text;
      EXPECT_TRUE(applied.errors[0].starts_with("Error for " + std::string(c.label) + "\n"));
      EXPECT_EQ(setup.get(e), before);
    } else {
      EXPECT_TRUE(applied.errors.empty()) << c.label << " " << c.text;
      EXPECT_EQ(setup.get(e), c.expected) << c.label << " " << c.text;
    }
  }
}

}  // namespace
}  // namespace zan
