/*
 * Tests the dialog that edits one element or variable, in its two modes. In editor mode it works
 * on the definitions, accepts expressions, and carries a new name into the segments and variables
 * that use the old one. In working-copy mode it changes the lattice elements in use, where names
 * are read-only and elements take numbers only. The tests write into the parameter grid, press a
 * button, and compare lattice, message boxes and signals; answers to questions are queued before
 * the click that asks them.
 */
#include "ui/editors/element_setup_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "core/editing/segment_edit.h"
#include "tests/core/lattice_builder.h"
#include "tests/ui/editor_test_util.h"
#include "tests/ui/fake_message_boxes.h"

namespace zan {
namespace {

using test::FakeMessageBoxes;
using Kind = FakeMessageBoxes::Kind;

// The lattice is built so that a rename has something to get wrong: QF occurs plain, inverted and
// with a count, in two segments, and the name K10 begins with the name K1. The indices used in the
// tests follow the order of adding: QF, B, D for elements and K1, K10, K2 for variables.
class ElementSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LatticeBuilder b;
    {
      Element& q = b.Add("QF", kQuadrupole, 0.2);
      q.quad.k = 1.7;
    }
    b.AddBend("B", 1.0, 10.0);
    b.Add("D", kDrift, 0.5);
    b.AddSegment("CELL", {"QF", "D", "B", "-QF"});
    b.AddSegment("ARC", {"2*QF", "CELL"});
    b.AddSegment("RING", {"4*ARC"});
    // The value of K2 agrees with its expression: 2 * 1.5 + 4 = 7.
    for (const auto& [name, value, expression] :
         {std::tuple{"K1", 1.5, ""}, std::tuple{"K10", 4.0, ""}, std::tuple{"K2", 7.0, "2*K1+K10"}}) {
      Variable& v = b.model.variables.emplace_back();
      v.name = name;
      v.value = value;
      v.expression = expression;
    }
    // A copy, so it has to be made after the builder is complete.
    workspace.lattice = b.model;
    dialog = std::make_unique<TEditElemSet>(workspace, boxes);
  }
  template <typename T>
  T* Find(const char* name) {
    return test::FindIn<T>(*dialog, name);
  }
  QTableWidget* Grid() { return Find<QTableWidget>("GridParams"); }
  // Searches column 0 for the label. When it is missing the test is marked as failed, but row 0 is
  // returned so that the callers still have a row to index.
  int RowOf(const QString& label) {
    for (int row = 0; row < Grid()->rowCount(); ++row) {
      if (Grid()->item(row, 0)->text() == label) return row;
    }
    ADD_FAILURE() << label.toStdString();
    return 0;
  }
  QString Value(const QString& label) { return Grid()->item(RowOf(label), 2)->text(); }
  // Column 2 holds the value, after the label and the unit. The text is put into the cell
  // directly, without opening a cell editor.
  void SetValue(const QString& label, const QString& text) { Grid()->item(RowOf(label), 2)->setText(text); }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  const Element& Definition(int i) { return workspace.lattice.definedElements[static_cast<size_t>(i)]; }

  Workspace workspace;
  FakeMessageBoxes boxes;
  std::unique_ptr<TEditElemSet> dialog;
};

TEST_F(ElementSetupTest, EditorModeShowsTheKindsRows) {
  dialog->EditElement(1);
  EXPECT_EQ(dialog->windowTitle(), "Element Setup");
  EXPECT_EQ(Find<QLabel>("LabType")->text(), "Bending");
  EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "B");
  // Apply is off in editor mode and on in working-copy mode, as the test of that mode checks.
  EXPECT_FALSE(Find<QPushButton>("ButApply")->isEnabled());
  ASSERT_EQ(Grid()->rowCount(), 12);
  EXPECT_EQ(Grid()->item(1, 0)->text(), "Bending angle");
  EXPECT_EQ(Grid()->item(1, 1)->text(), "deg");
  EXPECT_EQ(Grid()->item(1, 2)->text(), "10.000000");
  EXPECT_EQ(Value("Full gap height"), "0.000");
  EXPECT_EQ(Grid()->item(5, 1)->text(), "mm");
  EXPECT_FALSE(Grid()->item(1, 0)->flags() & Qt::ItemIsEditable);
}

// The grid shows the gap in millimetres while the element stores metres: 5 becomes 0.005.
TEST_F(ElementSetupTest, FullGapHeightInMillimetres) {
  dialog->EditElement(1);
  SetValue("Full gap height", "5");
  Click("ButDone");
  EXPECT_DOUBLE_EQ(Definition(1).bend.gap, 0.005);  // one division by 1000
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(dialog->isVisible());
}

// CELL holds QF twice but is named once in the question. Only the name inside an entry is
// replaced, so the minus sign and the count stay: -QF becomes -QF2 and 2*QF becomes 2*QF2. One
// signal covers the whole rename.
TEST_F(ElementSetupTest, RenamingAnElementUsedByTwoSegments) {
  QSignalSpy changed(dialog.get(), &TEditElemSet::DefinitionsChanged);
  dialog->EditElement(0);
  test::TypeInto(Find<QLineEdit>("EditName"), "qf2");
  // Queued first, because the question is asked and answered while the click is being handled.
  boxes.answers.push_back(true);
  Click("ButDone");
  ASSERT_EQ(boxes.Texts(Kind::kQuestion).size(), 1u);
  EXPECT_EQ(boxes.Texts(Kind::kQuestion)[0],
            "This element is used by the following segments:  CELL ARC Change name and entries in all these "
            "segments?");
  EXPECT_EQ(boxes.beeps, 1);
  EXPECT_EQ(Definition(0).name, "QF2");
  EXPECT_EQ(SegmentCells(workspace.lattice.segments[0]), (std::vector<std::string>{"QF2", "D", "B", "-QF2"}));
  EXPECT_EQ(SegmentCells(workspace.lattice.segments[1]), (std::vector<std::string>{"2*QF2", "CELL"}));
  EXPECT_EQ(changed.count(), 1);
}

// The refusal applies to the definition as well as to the segments, and the edit field goes back
// to the old name.
TEST_F(ElementSetupTest, AnsweringNoKeepsTheOldName) {
  dialog->EditElement(0);
  test::TypeInto(Find<QLineEdit>("EditName"), "QF2");
  boxes.answers.push_back(false);
  Click("ButDone");
  EXPECT_EQ(Definition(0).name, "QF");
  EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "QF");
  EXPECT_EQ(SegmentCells(workspace.lattice.segments[0])[0], "QF");
}

TEST_F(ElementSetupTest, ANameInUseIsRefused) {
  // One element, one variable and one segment: the three kinds share their names, and the message
  // is the same for each.
  for (const char* taken : {"D", "K1", "RING"}) {
    boxes.shown.clear();
    // Loads the element afresh, so each round starts from the name QF and not from what the round
    // before left.
    dialog->EditElement(0);
    test::TypeInto(Find<QLineEdit>("EditName"), taken);
    Click("ButDone");
    EXPECT_EQ(boxes.Texts(Kind::kError),
              std::vector<QString>{QString("An element or segment with name %1 exists already!").arg(taken)});
    EXPECT_EQ(Definition(0).name, "QF");
    EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "QF");
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open on a refused name";
  }
}

// KX is no variable of the lattice, so the expression has no value. The message names the row by
// its label and the variable in upper case, and the old strength 1.7 stays.
TEST_F(ElementSetupTest, EvaluationErrorBeepsAndKeepsTheValue) {
  dialog->EditElement(0);
  SetValue("Strength Kq = B'/B*rho", "kx*2");
  Click("ButDone");
  EXPECT_EQ(boxes.beeps, 1);
  EXPECT_EQ(boxes.Texts(Kind::kError),
            std::vector<QString>{"Error for Strength Kq = B'/B*rho\nvariable \"KX\" does not exist."});
  EXPECT_EQ(Definition(0).quad.k, 1.7);
  EXPECT_TRUE(dialog->isVisible());
}

// The expression is kept in upper case together with its value, 1.5 * 2 = 3.0, so both have to be
// checked.
TEST_F(ElementSetupTest, EditorModeStoresExpressions) {
  dialog->EditElement(0);
  SetValue("Strength Kq = B'/B*rho", "k1*2");
  Click("ButDone");
  ASSERT_TRUE(Definition(0).quad.kExpr);
  EXPECT_EQ(*Definition(0).quad.kExpr, "K1*2");
  EXPECT_EQ(Definition(0).quad.k, 3.0);
}

// The two rows are judged separately: the expression is refused and its cell goes back to 1.7,
// while the new length is still stored. Had the expression been evaluated, the strength would be
// 3.0.
TEST_F(ElementSetupTest, WorkingCopyModeRefusesAnExpression) {
  // The working copies must exist before index 0 can be edited. Being copies, they can differ from
  // the definitions afterwards.
  workspace.lattice.latticeElements = workspace.lattice.definedElements;
  QSignalSpy changed(dialog.get(), &TEditElemSet::LatticeElementChanged);
  dialog->EditLatticeElement(0);
  EXPECT_TRUE(dialog->WorkingCopyMode());
  EXPECT_TRUE(Find<QPushButton>("ButApply")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>("EditName")->isReadOnly());
  SetValue("Strength Kq = B'/B*rho", "K1*2");
  SetValue("Length", "0.25");
  Click("ButApply");
  EXPECT_EQ(Value("Strength Kq = B'/B*rho"), "1.700000") << "the old text is put back";
  EXPECT_EQ(boxes.Texts(Kind::kWarning), std::vector<QString>{"Element expressions can only be changed in Editor"});
  const Element& working = workspace.lattice.latticeElements[0];
  EXPECT_EQ(working.quad.k, 1.7);
  EXPECT_FALSE(working.quad.kExpr);
  EXPECT_EQ(working.length, 0.25);
  EXPECT_EQ(Definition(0).length, 0.2) << "the definition is not touched";
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 0);
}

// In 2*K1+K10 only the first name is K1; replacing the characters alone would turn K10 into KA0.
// K1 had no expression, and after Done it holds the text of its cell, 1.5.
TEST_F(ElementSetupTest, VariableRenameReplacesTheWholeWordOnly) {
  dialog->EditVariable(0);
  EXPECT_EQ(Find<QLabel>("LabType")->text(), "Variable");
  ASSERT_EQ(Grid()->rowCount(), 1);
  EXPECT_EQ(Grid()->item(0, 0)->text(), "Expression");
  EXPECT_EQ(Grid()->item(0, 2)->text(), "1.5");
  test::TypeInto(Find<QLineEdit>("EditName"), "KA");
  boxes.answers.push_back(true);
  Click("ButDone");
  EXPECT_EQ(boxes.Texts(Kind::kQuestion),
            std::vector<QString>{"This variable is used by the following variables or elements:  K2 Change name and "
                                 "entries in all these elements?"});
  EXPECT_EQ(workspace.lattice.variables[0].name, "KA");
  EXPECT_EQ(workspace.lattice.variables[2].expression, "2*KA+K10");
  EXPECT_EQ(workspace.lattice.variables[0].expression, "1.5");
}

// A variable changed from the optics window acts at once on the working copies, not on the
// definitions.
TEST_F(ElementSetupTest, WorkingCopyVariableReevaluatesTheLatticeElements) {
  workspace.lattice.definedElements[0].quad.kExpr = MakeExpr("K1*2");
  // Expression and value are set by hand and have to agree: 1.5 * 2 = 3.0. Both are in place
  // before the copy below, so the working copy starts with them too.
  workspace.lattice.definedElements[0].quad.k = 3.0;
  workspace.lattice.latticeElements = workspace.lattice.definedElements;
  QSignalSpy changed(dialog.get(), &TEditElemSet::LatticeVariableChanged);
  dialog->EditLatticeVariable(0);
  EXPECT_TRUE(Find<QLineEdit>("EditName")->isReadOnly());
  Grid()->item(0, 2)->setText("2");
  // With K1 = 2 the working copy becomes 2 * 2 = 4.0, while the definition keeps 3.0.
  Click("ButApply");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(workspace.lattice.variables[0].value, 2.0);
  EXPECT_EQ(workspace.lattice.latticeElements[0].quad.k, 4.0);
  EXPECT_EQ(workspace.lattice.definedElements[0].quad.k, 3.0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 0);
}

// The expression ends after an operator. K10 keeps its value 4.0 and the dialog stays open, so the
// input can be corrected.
TEST_F(ElementSetupTest, VariableExpressionErrorIsShown) {
  dialog->EditVariable(1);
  Grid()->item(0, 2)->setText("k1+");
  Click("ButDone");
  EXPECT_EQ(boxes.Texts(Kind::kError), std::vector<QString>{"Error in expression \nK1+\nline incomplete."});
  EXPECT_EQ(workspace.lattice.variables[1].value, 4.0);
  EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace zan
