// The editors in the main window: the entries that open them, and how the windows work
// together (creating an element opens its setup, Exit refills the segment box, the text
// editor's test selects the last segment).
#include "ui/editors/lattice_editors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/files/document.h"
#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/editor_test_util.h"
#include "tests/ui/fake_file_dialogs.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/window_inside_screen.h"
#include "ui/editors/element_create_dialog.h"
#include "ui/editors/element_setup_dialog.h"
#include "ui/editors/lattice_editor.h"
#include "ui/editors/segment_editor.h"
#include "ui/editors/text_editor.h"
#include "ui/main/zanmenu.h"

namespace zan {
namespace {

using test::ClickLine;
using test::FakeMessageBoxes;

// Two elements and two segments, RING built on CELL. The tests count on these numbers: a created
// element is the third, and the segment box holds two entries with RING at index 1.
constexpr const char* kLattice = "QF: QUADRUPOLE, L=0.2, K=1.2; D: DRIFT, L=0.5; CELL: QF, D; RING: 4*CELL;";

// One workspace shared by the main window and the editors. The members stand in order of
// dependence, and C++ destroys them in reverse: editors goes first, then window, which owns the
// box behind segmentBox, and last the boxes, dialogs and workspace handed to both. Keep that order
// when adding a member.
class LatticeEditorsTest : public ::testing::Test {
 protected:
  // The order matters. The lattice is read and expanded before a window sees it, the window must
  // exist before its comboSeg can be found, and the editors take that box in their constructor.
  // Install then ties them to the window's entries, so without it the button and the actions would
  // open nothing.
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    ReadLattice(kLattice, workspace.lattice, workspace.log);
    ExpandLattice(workspace.lattice, workspace.log);
    window = std::make_unique<TMenu>(workspace, dialogs);
    segmentBox = window->findChild<QComboBox*>("comboSeg");
    editors = std::make_unique<LatticeEditors>(workspace, boxes, segmentBox);
    editors->Install(*window);
  }

  testing::TempDir tmp;
  Workspace workspace;
  test::FakeFileDialogs dialogs;
  FakeMessageBoxes boxes;
  std::unique_ptr<TMenu> window;
  QComboBox* segmentBox = nullptr;
  std::unique_ptr<LatticeEditors> editors;
};

// The button and the menu action lead to the same lattice editor; the text editor has an action of
// its own.
TEST_F(LatticeEditorsTest, EntriesOpenTheEditors) {
  auto* editButton = window->findChild<QPushButton*>("ButEdit");
  ASSERT_NE(editButton, nullptr);
  EXPECT_TRUE(editButton->isEnabled());
  QTest::mouseClick(editButton, Qt::LeftButton);
  EXPECT_TRUE(editors->LatticeEditor().isVisible());
  // Closed again so that the next check proves something: with the window still open it would pass
  // even if ZANEdit1 did nothing.
  editors->LatticeEditor().close();
  window->findChild<QAction*>("ZANEdit1")->trigger();
  EXPECT_TRUE(editors->LatticeEditor().isVisible());
  window->findChild<QAction*>("TextEdit1")->trigger();
  EXPECT_TRUE(editors->TextEditor().isVisible());
}

TEST_F(LatticeEditorsTest, NewEntryCreatesAnElementAndOpensItsSetup) {
  editors->OpenLatticeEditor();
  auto* elements = test::FindIn<QListWidget>(editors->LatticeEditor(), "ElemList");
  ClickLine(elements, 0);
  TEditElemCreate& create = editors->ElementCreation();
  ASSERT_TRUE(create.isVisible());
  test::FindIn<QComboBox>(create, "ComboKind")->setCurrentText("Sextupole");
  test::TypeInto(test::FindIn<QLineEdit>(create, "EditName"), "sf");
  QTest::mouseClick(test::FindIn<QPushButton>(create, "ButCreate"), Qt::LeftButton);
  ASSERT_EQ(workspace.lattice.definedElements.size(), 3u);
  EXPECT_EQ(elements->item(3)->text(), "SX SF              MS = 0.00") << "after the last element line";
  EXPECT_TRUE(editors->ElementSetup().isVisible());
  EXPECT_EQ(test::FindIn<QLineEdit>(editors->ElementSetup(), "EditName")->text(), "SF");
}

// The editor opens at the left edge and an element's setup beside it, both inside the screen;
// on a screen wide enough for both (1600 px) the setup leaves the editor's lists in view.
TEST_F(LatticeEditorsTest, EditorAndElementSetupOpenInsideTheScreenSideBySide) {
  editors->OpenLatticeEditor();
  ClickLine(test::FindIn<QListWidget>(editors->LatticeEditor(), "ElemList"), 1);
  const TFormEdit& editor = editors->LatticeEditor();
  const TEditElemSet& setup = editors->ElementSetup();
  ASSERT_TRUE(setup.isVisible());
  test::ExpectInsideScreen(editor);
  test::ExpectInsideScreen(setup);
  // geometry() leaves out the window frame, so the rectangle is grown by the assumed frame at the
  // left, right and bottom, and by three times as much at the top, where the title bar sits.
  const QRect framed = editor.geometry().adjusted(-kAssumedFrame, -3 * kAssumedFrame, kAssumedFrame, kAssumedFrame);
  // The overlap is tested only where both windows and their frames fit side by side. On a narrower
  // screen they have to overlap to stay inside it.
  if (framed.width() + setup.width() + 2 * kAssumedFrame <= editor.screen()->availableGeometry().width()) {
    EXPECT_FALSE(framed.intersects(setup.geometry()));
  }
  // The same rule on a made-up 1600 x 1000 screen, so that it is tested whatever screen the test
  // runs on. PlaceInside gets the editor at the left edge and the setup starting four frame widths
  // beyond kLatticeEditorWidth; neither may be pushed into the other.
  const QRect onWideScreen(0, 0, 1600, 1000);
  EXPECT_FALSE(PlaceInside(QRect(QPoint(0, 0), editor.size()), onWideScreen, kAssumedFrame)
                   .adjusted(-kAssumedFrame, -3 * kAssumedFrame, kAssumedFrame, kAssumedFrame)
                   .intersects(PlaceInside(QRect(QPoint(kLatticeEditorWidth + 4 * kAssumedFrame, 0), setup.size()),
                                           onWideScreen, kAssumedFrame)));
}

// The listing stays empty while the editor is merely open; Exit is what fills it.
TEST_F(LatticeEditorsTest, ExitRegeneratesTheListingAndRefillsTheSegmentBoxWithoutChoice) {
  editors->OpenLatticeEditor();
  EXPECT_TRUE(editors->Listing().empty());
  QTest::mouseClick(test::FindIn<QPushButton>(editors->LatticeEditor(), "ButExit"), Qt::LeftButton);
  EXPECT_FALSE(editors->Listing().empty());
  EXPECT_EQ(editors->Listing()[2], "{----- Global parameters (units: GeV, m, rad) -------------------------------}");
  ASSERT_EQ(segmentBox->count(), 2);
  EXPECT_EQ(segmentBox->itemText(1), "RING");
  // Index -1 means that nothing is chosen, and a combo box shows its placeholder text only in that
  // state. The user thus has to pick a segment after an edit.
  EXPECT_EQ(segmentBox->currentIndex(), -1);
  EXPECT_EQ(segmentBox->placeholderText(), "select!");
}

TEST_F(LatticeEditorsTest, PassingTextTestSelectsTheLastSegment) {
  editors->OpenTextEditor();
  auto* text = test::FindIn<QPlainTextEdit>(editors->TextEditor(), "MemoText");
  // ARC is added behind CELL and RING, so it becomes the third and last segment, the one a passing
  // test must select.
  text->setPlainText(QString(kLattice) + " ARC: 2*CELL;");
  QTest::mouseClick(test::FindIn<QPushButton>(editors->TextEditor(), "ButTest"), Qt::LeftButton);
  ASSERT_EQ(segmentBox->count(), 3);
  EXPECT_EQ(segmentBox->currentText(), "ARC");
  QTest::mouseClick(test::FindIn<QPushButton>(editors->TextEditor(), "ButOK"), Qt::LeftButton);
  EXPECT_EQ(segmentBox->currentText(), "ARC");
  // The text editor catches the lattice messages while it is open. A null sink after OK shows that
  // it has given them back.
  EXPECT_EQ(workspace.log.LatticeSink(), nullptr);
}

}  // namespace
}  // namespace zan
