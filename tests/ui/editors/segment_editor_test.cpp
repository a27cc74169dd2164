/*
 * Drives the segment editor through its grid, fields and buttons and compares what the editor
 * shows with what the model stores. Each test starts with the segment CELL open, eight items long
 * and used by RING. Edits stay in the grid until Update or Create writes them to the workspace's
 * lattice, so the tests look at both sides: Filled and Cells read the editor, ModelCells the
 * lattice. Refusals are read from the fake message boxes.
 */
#include "ui/editors/segment_editor.h"

#include <gtest/gtest.h>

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

class SegmentEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LatticeBuilder b;
    // All are plain drifts, since these tests look at names and never at the kind of an element.
    for (const char* name : {"QF", "QD", "D", "B", "SF", "SD", "M"}) b.Add(name, kDrift);
    // Eight items fill the first row of six and leave two for the second. A sign and a multiplier
    // are among them to show that a cell keeps its prefix.
    b.AddSegment("CELL", {"QF", "D", "SF", "B", "D", "QD", "-SD", "2*D"});
    b.AddSegment("RING", {"4*CELL", "-CELL"}, 3);
    workspace.lattice = b.model;
    editor = std::make_unique<TEditSegSet>(workspace, boxes);
    editor->EditSegment(0);
    // Key tests need an active window: without one a widget does not get the keyboard focus and
    // QApplication::focusWidget() returns null.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  }
  template <typename T>
  T* Find(const char* name) {
    return test::FindIn<T>(*editor, name);
  }
  QTableWidget* Grid() { return Find<QTableWidget>("GridItems"); }
  // The non-empty cells in order.
  QStringList Filled() {
    // Empty cells are dropped, so a comparison does not depend on gaps or on the unused rest of
    // the last row.
    QStringList filled;
    for (const QString& cell : editor->Cells()) {
      if (!cell.isEmpty()) filled << cell;
    }
    return filled;
  }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // Insert, Delete and Enter work on the current cell, so it is set before the key is sent.
  void Key(int row, int column, Qt::Key key) {
    Grid()->setFocus();
    Grid()->setCurrentCell(row, column);
    QTest::keyClick(Grid(), key);
  }
  // The cells as stored in the lattice, in the notation of the grid, such as "4*CELL".
  std::vector<std::string> ModelCells(int segment) {
    return SegmentCells(workspace.lattice.segments[static_cast<size_t>(segment)]);
  }

  Workspace workspace;
  FakeMessageBoxes boxes;
  std::unique_ptr<TEditSegSet> editor;
};

// Item n stands in row n / 6 and column n % 6: item 5 (QD) ends the first row, item 6 (-SD) begins
// the second at (1, 0).
TEST_F(SegmentEditorTest, ItemsFillSixColumnsRowByRow) {
  EXPECT_EQ(editor->windowTitle(), "Segment Editor");
  ASSERT_EQ(Grid()->columnCount(), 6);
  ASSERT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(Grid()->item(0, 5)->text(), "QD");
  EXPECT_EQ(Grid()->item(1, 0)->text(), "-SD");
  EXPECT_EQ(Grid()->item(1, 1)->text(), "2*D");
  EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "CELL");
  EXPECT_EQ(Find<QLineEdit>("EditPeriods")->text(), "1");
  EXPECT_TRUE(Find<QPushButton>("ButUpdate")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("ButCreate")->isEnabled()) << "create needs another name";
  test::TypeInto(Find<QLineEdit>("EditName"), "cell2");
  EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "CELL2");
  EXPECT_TRUE(Find<QPushButton>("ButCreate")->isEnabled());
}

TEST_F(SegmentEditorTest, TypingIsUpperCasedAndEnterMovesOnAddingARow) {
  Grid()->setFocus();
  // The first cell behind the eight items. It is empty at the start, hence the null check further
  // down before its text is read.
  Grid()->setCurrentCell(1, 2);
  QTest::keyClicks(Grid(), "m");  // any key opens the cell editor
  // The first key both opens the cell editor and becomes its first character. Further keys have to
  // go to that editor, which now has the focus, and not to the grid; "m" and "x" together give
  // "MX".
  QWidget* cellEditor = QApplication::focusWidget();
  ASSERT_NE(cellEditor, nullptr);
  ASSERT_NE(cellEditor, Grid());
  QTest::keyClicks(cellEditor, "x");
  QTest::keyClick(cellEditor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate commits a cell through a queued call
  ASSERT_NE(Grid()->item(1, 2), nullptr);
  EXPECT_EQ(Grid()->item(1, 2)->text(), "MX");
  EXPECT_EQ(Grid()->currentColumn(), 3);

  Key(1, 5, Qt::Key_Return);
  EXPECT_EQ(Grid()->rowCount(), 3) << "Enter after the last cell adds a row";
  EXPECT_EQ(Grid()->currentRow(), 2);
  EXPECT_EQ(Grid()->currentColumn(), 0);
}

// Insert at cell 2 pushes SF and all behind it one place on, so QD goes from (0, 5) to (1, 0).
// Delete at cell 0 then drops QF, moves the gap from 2 to 1 and brings QD back to (0, 5).
TEST_F(SegmentEditorTest, InsertOpensACellAndDeleteRemovesOne) {
  Key(0, 2, Qt::Key_Insert);
  EXPECT_EQ(editor->Cells()[2], "");
  EXPECT_EQ(Filled(), (QStringList{"QF", "D", "SF", "B", "D", "QD", "-SD", "2*D"}));
  EXPECT_EQ(Grid()->item(1, 0)->text(), "QD") << "the following cells move on";
  Key(0, 0, Qt::Key_Delete);
  EXPECT_EQ(editor->Cells()[0], "D");
  EXPECT_EQ(editor->Cells()[1], "");
  EXPECT_EQ(Grid()->item(0, 5)->text(), "QD") << "the following cells move back";
}

// RING refers to CELL by name, so a rename must reach its items too, with multiplier and sign
// kept: "4*CELL" becomes "4*CELLA". A successful update signals once and closes the window.
TEST_F(SegmentEditorTest, UpdateStoresTheCellsAndTheRenamePropagates) {
  QSignalSpy changed(editor.get(), &TEditSegSet::SegmentsChanged);
  Key(0, 0, Qt::Key_Delete);
  test::TypeInto(Find<QLineEdit>("EditName"), "CELLA");
  test::TypeInto(Find<QLineEdit>("EditPeriods"), "2");
  Click("ButUpdate");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ModelCells(0), (std::vector<std::string>{"D", "SF", "B", "D", "QD", "-SD", "2*D"}));
  EXPECT_EQ(workspace.lattice.segments[0].name, "CELLA");
  EXPECT_EQ(workspace.lattice.segments[0].periods, 2);
  EXPECT_EQ(ModelCells(1), (std::vector<std::string>{"4*CELLA", "-CELLA"}));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(editor->isVisible());
}

// A refused update leaves the model as it was and the window open, so the cells can be corrected.
TEST_F(SegmentEditorTest, UnknownNameIsRefused) {
  Grid()->item(0, 0)->setText("QX");
  Click("ButUpdate");
  EXPECT_EQ(boxes.Texts(), std::vector<QString>{"Segment contains unknown elements!"});
  EXPECT_EQ(ModelCells(0)[0], "QF");
  EXPECT_TRUE(editor->isVisible());
}

TEST_F(SegmentEditorTest, DeletingASegmentOthersUseIsRefused) {
  Click("ButDelete");
  EXPECT_EQ(boxes.Texts(),
            std::vector<QString>{"Empty segment not allowed, because this segment is used by segments RING "});
  EXPECT_EQ(ModelCells(0).size(), 8u);
  EXPECT_EQ(Filled().size(), 8) << "the cells show the segment again";
  // No other segment uses RING, so it may be deleted. Its place in the segment list is expected to
  // stay, with no items in it.
  editor->EditSegment(1);
  Click("ButDelete");
  EXPECT_TRUE(workspace.lattice.segments[1].items.empty());
}

TEST_F(SegmentEditorTest, CreateFromTheNewEntry) {
  // Index -1 stands for a new segment: the fields are blank, and there is nothing yet that Update
  // could change.
  editor->EditSegment(-1);
  EXPECT_FALSE(Find<QPushButton>("ButUpdate")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("ButCreate")->isEnabled());
  EXPECT_TRUE(Filled().isEmpty());
  test::TypeInto(Find<QLineEdit>("EditName"), "half");
  // Blank cells need not hold an item, so new ones are set instead of changing the text of item().
  // The table takes ownership of them.
  Grid()->setItem(0, 0, new QTableWidgetItem("QF"));
  Grid()->setItem(0, 1, new QTableWidgetItem("-2*CELL"));
  Click("ButCreate");
  ASSERT_EQ(workspace.lattice.segments.size(), 3u);
  EXPECT_EQ(workspace.lattice.segments[2].name, "HALF");
  EXPECT_EQ(ModelCells(2), (std::vector<std::string>{"QF", "-2*CELL"}));
}

TEST_F(SegmentEditorTest, CancelClosesWithoutChanges) {
  Grid()->item(0, 0)->setText("QD");
  Click("ButCancel");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(ModelCells(0)[0], "QF");
}

}  // namespace
}  // namespace zan
