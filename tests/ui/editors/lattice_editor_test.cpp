/*
 * Tests the editor window that lists the elements, variables and segments of a lattice and holds
 * its global values. The window doesn't open the dialogs for single entries itself: a click on a
 * line sends a signal with an index, which the tests record. Numeric fields reach the lattice on
 * Enter, the comment on exit. The fixture has two elements, two variables and two segments, and
 * the row numbers in the tests depend on that.
 */
#include "ui/editors/lattice_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/core/lattice_builder.h"
#include "tests/ui/editor_test_util.h"
#include "tests/ui/fake_message_boxes.h"

namespace zan {
namespace {

using test::ClickLine;
using test::FakeMessageBoxes;
using test::ListLines;
using test::TypeInto;

// workspace gets a copy of the built model before the window is created, since opening fills the
// fields from it.
class LatticeEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LatticeBuilder b;
    b.Add("QF", kQuadrupole, 0.2).quad.k = 1.7;
    b.AddBend("B", 1.0, 10.0);
    b.model.variables.emplace_back().name = "KQF";
    b.model.variables.back().value = 1.7;
    b.model.variables.emplace_back().name = "KQD";
    // KQD has an expression and KQF only a value, so the list shows both forms of a variable line.
    b.model.variables.back().expression = "-KQF";
    b.AddSegment("CELL", {"QF", "B", "-QF"});
    b.AddSegment("RING", {"8*CELL"});
    b.model.glob.energy = 2.5;
    b.model.glob.defaultApertureX = 35.0;
    b.model.glob.defaultApertureY = 12.5;
    b.model.glob.title = "Test ring";
    workspace.lattice = b.model;
    editor = std::make_unique<TFormEdit>(workspace, boxes);
    editor->OpenLatticeEditor();
    // The tests click at positions inside the lists, which needs a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  }

  template <typename T>
  T* Find(const char* name) {
    return test::FindIn<T>(*editor, name);
  }

  Workspace workspace;
  FakeMessageBoxes boxes;
  std::unique_ptr<TFormEdit> editor;
};

TEST_F(LatticeEditorTest, OpeningFillsListsFieldsAndComment) {
  EXPECT_EQ(editor->windowTitle(), "Editor");
  EXPECT_EQ(ListLines(Find<QListWidget>("ElemList")),
            (QStringList{"-- new entry --", "QU QF              Kq = 1.70", "BE B               Ph = 10.000",
                         "VAR KQF = 1.7000", "VAR KQD = -KQF"}));
  // The first number counts the entries that are elements, the second those that are segments.
  // 8*CELL is one entry, whatever its count.
  EXPECT_EQ(ListLines(Find<QListWidget>("SegList")), (QStringList{"-- new entry --", "CELL (3/0)", "RING (0/1)"}));
  EXPECT_EQ(Find<QLineEdit>("EditEnergy")->text(), "2.5000");
  EXPECT_EQ(Find<QLineEdit>("EditAx")->text(), "35.0");
  EXPECT_EQ(Find<QLineEdit>("EditAy")->text(), "12.5");
  EXPECT_EQ(Find<QPlainTextEdit>("MemoComment")->toPlainText(), "Test ring");
}

// Numeric fields: "," typed is ".", Enter stores and re-formats, an invalid number is refused
// with the error box and the field keeps the focus.
TEST_F(LatticeEditorTest, EnergyFieldFollowsTheNumericFieldConvention) {
  editor->activateWindow();
  // A field has the focus only in an active window, so the focus checks below would fail without
  // waiting.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  auto* energy = Find<QLineEdit>("EditEnergy");
  TypeInto(energy, "3,2");
  EXPECT_EQ(energy->text(), "3.2");
  EXPECT_EQ(workspace.lattice.glob.energy, 2.5) << "nothing is stored before Enter";
  QTest::keyClick(energy, Qt::Key_Return);
  EXPECT_EQ(workspace.lattice.glob.energy, 3.2);
  EXPECT_EQ(energy->text(), "3.2000");
  EXPECT_TRUE(boxes.shown.empty());

  // Three ways to be invalid: trailing letters, a word that number parsers often accept, and no
  // text at all. After each of them the last stored value, 3.2, must still be there.
  for (const char* invalid : {"3.x", "inf", ""}) {
    TypeInto(energy, invalid);
    QTest::keyClick(energy, Qt::Key_Return);
    ASSERT_FALSE(boxes.shown.empty()) << invalid;
    EXPECT_EQ(boxes.shown.back().text, QString("Invalid numeric format: ") + invalid);
    EXPECT_EQ(workspace.lattice.glob.energy, 3.2);
    EXPECT_TRUE(energy->hasFocus()) << invalid;
  }
}

// Row 0 is the entry for something new, so a list row is one more than the index. Variables follow
// the two elements: row 4 gives 4 - 1 - 2 = 1. A new element has a signal of its own, whereas a
// new segment uses the ordinary one with index -1.
TEST_F(LatticeEditorTest, ClickingALineRequestsItsDialog) {
  QSignalSpy newElement(editor.get(), &TFormEdit::NewElementRequested);
  QSignalSpy element(editor.get(), &TFormEdit::ElementRequested);
  QSignalSpy variable(editor.get(), &TFormEdit::VariableRequested);
  QSignalSpy segment(editor.get(), &TFormEdit::SegmentRequested);
  auto* elements = Find<QListWidget>("ElemList");
  ClickLine(elements, 0);
  ClickLine(elements, 2);
  ClickLine(elements, 4);
  auto* segments = Find<QListWidget>("SegList");
  ClickLine(segments, 2);
  ClickLine(segments, 0);
  EXPECT_EQ(newElement.count(), 1);
  ASSERT_EQ(element.count(), 1);
  EXPECT_EQ(element[0][0].toInt(), 1);
  ASSERT_EQ(variable.count(), 1);
  EXPECT_EQ(variable[0][0].toInt(), 1);
  ASSERT_EQ(segment.count(), 2);
  EXPECT_EQ(segment[0][0].toInt(), 1);
  EXPECT_EQ(segment[1][0].toInt(), -1);
}

// Enter has to follow each entry, because the button takes the stored defaults and not the text of
// the fields. The comma in 7,5 becomes a point.
TEST_F(LatticeEditorTest, SetAllAperturesUsesTheCommittedDefaults) {
  TypeInto(Find<QLineEdit>("EditAx"), "20");
  QTest::keyClick(Find<QLineEdit>("EditAx"), Qt::Key_Return);
  TypeInto(Find<QLineEdit>("EditAy"), "7,5");
  QTest::keyClick(Find<QLineEdit>("EditAy"), Qt::Key_Return);
  QTest::mouseClick(Find<QPushButton>("ButSetApertures"), Qt::LeftButton);
  for (const Element& e : workspace.lattice.definedElements) {
    EXPECT_EQ(e.apertureX, 20.0) << e.name;
    EXPECT_EQ(e.apertureY, 7.5) << e.name;
  }
}

// Row 2 is the bend, whose angle goes from 10 to -10. The line is read from the list without
// reopening the window, so the button has to refresh it.
TEST_F(LatticeEditorTest, InvertingPolaritiesRefreshesTheLines) {
  QTest::mouseClick(Find<QPushButton>("ButInvertDipoles"), Qt::LeftButton);
  EXPECT_EQ(Find<QListWidget>("ElemList")->item(2)->text(), "BE B               Ph = -10.000");
}

// Each brace is replaced by one space and nothing is trimmed, which explains the two spaces after
// com and at the end.
TEST_F(LatticeEditorTest, ExitTakesTheTitleWithoutBracesAndCloses) {
  QSignalSpy exited(editor.get(), &TFormEdit::Exited);
  Find<QPlainTextEdit>("MemoComment")->setPlainText("{com} New ring }");
  QTest::mouseClick(Find<QPushButton>("ButExit"), Qt::LeftButton);
  EXPECT_EQ(workspace.lattice.glob.title, " com  New ring  ");
  EXPECT_EQ(exited.count(), 1);
  EXPECT_FALSE(editor->isVisible());
}

}  // namespace
}  // namespace zan
