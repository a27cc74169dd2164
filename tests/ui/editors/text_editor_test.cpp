/*
 * Checks the life of a text editing session: opening shows the lattice as text and redirects the
 * lattice messages into the editor, Test reads the edited text into the shared workspace, and OK
 * keeps the result while Cancel or closing brings the earlier lattice back. The model therefore
 * changes at Test, not at OK, and several tests look at it between the two. Each way of ending the
 * session must also hand the messages back, which shows as a null lattice sink.
 */
#include "ui/editors/text_editor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/editor_test_util.h"
#include "tests/ui/fake_message_boxes.h"

namespace zan {
namespace {

using test::FakeMessageBoxes;

// The pieces join into one text without line breaks. The tests use the order of the elements (QF
// 0, D 1, CH1 2) and replace parts of the text by exact match, so a change of spelling here must
// be repeated there.
constexpr const char* kLattice =
    "{com Test ring com}"
    "K1 = 1.2;"
    "QF: QUADRUPOLE, L=0.2, K=K1;"
    "D: DRIFT, L=0.5;"
    "CH1: H-CORRECTOR;"
    "CELL: QF, D, CH1, D;"
    "RING: 4*CELL;";

// The editor is declared last and so destroyed first, while the workspace, boxes and listing it
// was given still exist.
class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace.log.SetSink(&mainLog);
    LatticeModel& model = workspace.lattice;
    model.latticeFileName = "/tmp/ring.zan";
    ReadLattice(kLattice, model, workspace.log);
    ExpandLattice(model, workspace.log);
    // The title comes from a separate call on the same text. It must be there before the editor
    // opens, as a text without a title comment does not pass the test.
    ReadTitleComment(kLattice, model, workspace.log);
    // Something the lattice file does not hold: only the model itself can bring it back.
    model.definedElements[2].corrector.kick = 0.0005;
    ASSERT_EQ(model.glob.title, "Test ring");
    // Drops what reading and expanding reported, so that a test finds only messages from its own
    // steps.
    mainLog.lines.clear();
    editor = std::make_unique<TFormTxtEdt>(workspace, boxes, listing);
    editor->OpenTextEditor();
  }
  template <typename T>
  T* Find(const char* name) {
    return test::FindIn<T>(*editor, name);
  }
  QPlainTextEdit* Text() { return Find<QPlainTextEdit>("MemoText"); }
  // Splitting an empty string would give a list with one empty entry, hence the separate case for
  // "no messages".
  QStringList Messages() {
    const QString text = Find<QPlainTextEdit>("MemoMessages")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  bool OkEnabled() { return Find<QPushButton>("ButOK")->isEnabled(); }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // Replaces the edit area's text as typing would.
  void Edit(const QString& text) {
    // Inserting over the selection goes through the text cursor like typing, whereas setPlainText
    // would reset the document.
    Text()->selectAll();
    Text()->insertPlainText(text);
  }

  Workspace workspace;
  CollectingLogSink mainLog;
  FakeMessageBoxes boxes;
  std::vector<std::string> listing;
  std::unique_ptr<TFormTxtEdt> editor;
};

TEST_F(TextEditorTest, OpensWithTheOwnFormatTextAndRedirectsLatticeMessages) {
  EXPECT_EQ(editor->windowTitle(), "Text Editor");
  QString expected = QString::fromStdString(GenerateLatticeText(workspace.lattice, LatticeFormat::kZan));
  // The edit area returns its line breaks as a bare '\n', so carriage returns in the generated
  // text would spoil the comparison.
  expected.remove('\r');
  EXPECT_EQ(Text()->toPlainText().toStdString(), expected.toStdString());
  EXPECT_TRUE(Text()->toPlainText().contains("QF")) << "not lower-cased";
  EXPECT_TRUE(OkEnabled());
  EXPECT_NE(workspace.log.LatticeSink(), nullptr);
  // A probe sent through the log must turn up in the editor's messages and not in the main log.
  workspace.log.LatticeMessage("LATTICE ERROR > probe");
  EXPECT_EQ(Messages(), QStringList{"LATTICE ERROR > probe"});
  EXPECT_TRUE(mainLog.lines.empty());
}

// Even a single space counts as a change: OK stays off until the new text has passed the test.
TEST_F(TextEditorTest, AnyChangeDisablesOk) {
  QTest::keyClicks(Text(), " ");
  EXPECT_FALSE(OkEnabled());
}

// An empty text is not read at all, so it cannot wipe the lattice. The kick is compared on its own
// because the generated text does not contain it.
TEST_F(TextEditorTest, TestOfAnEmptyTextOnlyClearsTheMessages) {
  workspace.log.LatticeMessage("old line");
  const std::string before = GenerateLatticeText(workspace.lattice, LatticeFormat::kZan);
  Edit("");
  Click("ButTest");
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_FALSE(OkEnabled());
  EXPECT_EQ(GenerateLatticeText(workspace.lattice, LatticeFormat::kZan), before);
  EXPECT_EQ(workspace.lattice.definedElements[2].corrector.kick, 0.0005);
}

TEST_F(TextEditorTest, TypingErrorIsShownInTheMessageBoxAndCancelRestores) {
  const LatticeModel before = workspace.lattice;
  // KX is defined nowhere, so reading QF has to fail.
  Edit(QString(kLattice).replace("K=K1", "K=KX"));
  Click("ButTest");
  const QStringList messages = Messages();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages[0].startsWith("LATTICE ERROR > ")) << messages[0].toStdString();
  EXPECT_FALSE(messages.contains("test passed successfully!"));
  EXPECT_FALSE(OkEnabled());
  // The error belongs in the editor's message area alone.
  for (const std::string& line : mainLog.lines) EXPECT_EQ(line.find("LATTICE ERROR"), std::string::npos) << line;

  QSignalSpy closed(editor.get(), &TFormTxtEdt::Closed);
  Click("ButCancel");
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(workspace.log.LatticeSink(), nullptr);
  // Equal texts prove the part that the file format holds; the kick below proves that the model
  // itself was put back and not read again from text.
  EXPECT_EQ(GenerateLatticeText(workspace.lattice, LatticeFormat::kZan),
            GenerateLatticeText(before, LatticeFormat::kZan));
  EXPECT_EQ(workspace.lattice.definedElements[2].corrector.kick, 0.0005);
  EXPECT_EQ(workspace.lattice.LatticeCount(), before.LatticeCount());
}

TEST_F(TextEditorTest, PassingTestThenOkTakesTheTextOver) {
  QSignalSpy tested(editor.get(), &TFormTxtEdt::LatticeTested);
  Edit(QString(kLattice).replace("L=0.5", "L=0.7"));
  Click("ButTest");
  EXPECT_EQ(Messages(), QStringList{"test passed successfully!"});
  EXPECT_TRUE(OkEnabled());
  EXPECT_EQ(tested.count(), 1);
  // The new length is in the model before OK is pressed. The last segment, RING, becomes the
  // active one.
  EXPECT_EQ(workspace.lattice.definedElements[1].length, 0.7);
  EXPECT_TRUE(workspace.lattice.flags.latticeValid);
  EXPECT_EQ(workspace.lattice.activeSegment, "RING");

  Click("ButOK");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(workspace.lattice.definedElements[1].length, 0.7);
  EXPECT_EQ(workspace.log.LatticeSink(), nullptr);
  // With the session over, a lattice message reaches the main log again.
  workspace.log.LatticeMessage("after");
  EXPECT_EQ(mainLog.lines.back(), "after");
}

// Without the com delimiters the braces hold an ordinary comment. The rest still reads, but the
// warning takes the place of the success line and OK stays disabled.
TEST_F(TextEditorTest, LostTitleIsWarned) {
  Edit(QString(kLattice).replace("{com Test ring com}", "{Test ring}"));
  Click("ButTest");
  EXPECT_EQ(Messages(), QStringList{"warning: no comment text found. check delimiters: {com ... com}"});
  EXPECT_FALSE(OkEnabled());
}

// OK on the text as it was opened keeps what the file format does not hold.
TEST_F(TextEditorTest, OkWithoutChangesKeepsTheLattice) {
  Click("ButOK");
  EXPECT_EQ(workspace.lattice.definedElements[2].corrector.kick, 0.0005);
  EXPECT_EQ(workspace.log.LatticeSink(), nullptr);
}

TEST_F(TextEditorTest, ClosingTheWindowIsCancel) {
  Edit(QString(kLattice).replace("L=0.5", "L=0.7"));
  // This test passes and sets D to 0.7 in the model, so the 0.5 found after closing can only come
  // from the restore.
  Click("ButTest");
  editor->close();
  EXPECT_EQ(workspace.lattice.definedElements[1].length, 0.5);
  EXPECT_EQ(workspace.log.LatticeSink(), nullptr);
}

TEST_F(TextEditorTest, PrintWritesTheListingThroughThePrinterSetUp) {
  testing::TempDir tmp;
  boxes.pdfFile = QString::fromStdString((tmp / "listing.pdf").string());
  // Filled after the editor was built, so the editor must look at this vector itself and not at a
  // copy. Seventy lines are more than one page holds and give two.
  listing.assign(70, "D        : Drift, L = 0.500000, Ax = 50.00, Ay = 50.00;");
  Click("ButPrint");
  EXPECT_EQ(boxes.printerSetUps, 1);
  QFile pdf(boxes.pdfFile);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // Counts the page objects in the raw PDF. The look-ahead skips "/Pages", the node that groups
  // them, and Latin-1 turns every byte into one character, so binary parts do no harm.
  EXPECT_EQ(QString::fromLatin1(pdf.readAll()).count(QRegularExpression("/Type\\s*/Page(?!s)")), 2);

  boxes.pdfFile.clear();  // cancelled set-up: nothing printed
  Click("ButPrint");
  // The set-up was asked for a second time; the empty file name made the fake refuse it.
  EXPECT_EQ(boxes.printerSetUps, 2);
}

}  // namespace
}  // namespace zan
