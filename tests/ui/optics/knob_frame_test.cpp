// The knob frames on the offscreen platform: a magnet or a variable dropped on a frame, the
// slider and the edits moving the strength with one optics re-run per change, refusals shown
// as message boxes, and the frame released by "X". The owner stands in for the optics window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "core/files/lattice_reader.h"
#include "optics/knobs/knob_optics_run.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/optics/knob_drag.h"
#include "ui/optics/knob_frame.h"
#include "ui/optics/knob_row.h"

namespace zan {
namespace {

// QF has a plain number for K, while QD takes KD, which is -KF, so its strength starts at -1.2.
// Changing KF therefore reaches QD but not QF, and the variable test relies on this.
constexpr const char* kRing =
    "Energy = 3;\n"
    "KF = 1.2;\n"
    "KD = -KF;\n"
    "D  : Drift, L = 0.5;\n"
    "QF : Quadrupole, L = 0.2, K = 1.3;\n"
    "QD : Quadrupole, L = 0.2, K = KD;\n"
    "B  : Bending, L = 1.0, T = 22.5;\n"
    "CELL : QF, D, B, D, QD, D, B, D;\n"
    "RING : 4*CELL;\n";

// Connects a real lattice, optics session and knob bank to a row of frames. Tests act through the
// widgets and then read the model, the number of optics runs and the message boxes.
class KnobFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReadAndExpandLattice("ring.zan", kRing, model, log);
    // The table is allocated from the expanded model, so this comes after reading the lattice and
    // before the run that uses it.
    AllocateOpticsTable(session.table, model);
    OpticsRun(session, model, SelectStart(session.options, model, kStartPeriodic));
    // A fatal failure in SetUp keeps the test body from running, so no test works on a ring
    // without a periodic solution.
    ASSERT_TRUE(model.flags.periodicFound);
    // A width of 800 gives four frames, numbered 0 to 3; the tests drop on frames 1 to 3 and
    // depend on that.
    row.LayOut(800, 120);
    row.show();
  }

  // Drops an element or a variable on frame n as a drag from the strip or a button would.
  void Drop(int n, KnobDragKind kind, int index) {
    // The events only point to this data and do not own it. sendEvent returns after the event is
    // handled, so deleting it after the drop is the right moment.
    QMimeData* data = MakeKnobMimeData({kind, index});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.Frame(n), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.Frame(n), &drop);
    delete data;
  }
  // The same object names occur in each frame, so the search is limited to the children of frame
  // n.
  template <typename T>
  T* In(int n, const char* name) {
    T* found = row.Frame(n)->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Return is what commits the text. The characters before it must not count as changes: typing
  // "1,25" is expected to cost one optics run, not one per key.
  void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  int Element(const char* name) { return ElementIndex(model.latticeElements, name); }
  double Qx() const { return static_cast<double>(session.table.summaries[0].tuneX); }

  // Members are constructed in this order and destroyed in reverse. The owner is built from
  // session and model, the bank from the owner, and the row from the bank and boxes, so the order
  // must be kept.
  LatticeModel model;
  MessageLog log;
  OpticsSession session;
  int redraws = 0;
  // Counts the redraw requests; neither the position nor the kind of re-run is looked at.
  OpticsKnobOwner owner{session, model, [this](int, KnobRerun) { ++redraws; }};
  KnobBank bank{model, log, owner};
  test::FakeMessageBoxes boxes;
  KnobRow row{bank, model, boxes};
};

TEST_F(KnobFrameTest, FramesByPlotWidth) {
  EXPECT_EQ(row.FrameCount(), 4);
  EXPECT_EQ(row.Frame(3)->objectName(), "kn_3");
  EXPECT_EQ(In<QLabel>(1, "LabName")->text(), "Knob 1");
  EXPECT_FALSE(In<QSlider>(1, "slider")->isEnabled());
  // The widths 800 and 500 give one frame per 200 pixels. At that rate 2900 would give more than
  // 14, so 10 is the upper limit.
  row.LayOut(2900, 120);
  EXPECT_EQ(row.FrameCount(), 10);
  row.LayOut(500, 120);
  EXPECT_EQ(row.FrameCount(), 3);  // 2.5 rounds to 3
  // The bank must shrink together with the row.
  EXPECT_EQ(bank.Count(), 3);
}

TEST_F(KnobFrameTest, DroppedMagnetIsShownAndItsSliderMovesTheStrength) {
  Drop(2, KnobDragKind::kElement, Element("QF"));
  EXPECT_EQ(In<QLabel>(2, "LabName")->text(), " QF ");
  EXPECT_EQ(In<QLabel>(2, "LabK")->text(), "k [1/m2]");
  EXPECT_EQ(In<QLineEdit>(2, "editK")->text(), "1.3");
  // The range a quadrupole of 1.3 gets on being dropped; the slider position below depends on it.
  EXPECT_EQ(In<QLineEdit>(2, "editMin")->text(), "-5");
  EXPECT_EQ(In<QLineEdit>(2, "editMax")->text(), "5");
  QSlider* slider = In<QSlider>(2, "slider");
  ASSERT_TRUE(slider->isEnabled());
  EXPECT_EQ(slider->value(), 2600);  // 1.3 × 2000 positions per unit
  const double qx0 = Qx();
  // Position 2700 / 2000 gives 1.35. The run count of 1 after this also shows that the drop itself
  // started no run.
  slider->setValue(2700);
  EXPECT_EQ(owner.Runs(), 1);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.35);
  EXPECT_EQ(In<QLineEdit>(2, "editK")->text(), "1.35");
  EXPECT_NE(Qx(), qx0);
  // From 2700 to 2710, which is 1.355; Page Up then leads to 2810, which is 1.405. The strengths
  // are compared exactly, so steps may not pile up rounding errors.
  QTest::keyClick(slider, Qt::Key_Right);  // one small step of 10 positions
  EXPECT_EQ(owner.Runs(), 2);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.355);
  QTest::keyClick(slider, Qt::Key_PageUp);  // a large step of 100
  EXPECT_EQ(owner.Runs(), 3);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.405);
}

TEST_F(KnobFrameTest, TypedValuesApplyOnceAndBadOnesAreRefused) {
  Drop(1, KnobDragKind::kElement, Element("QF"));
  Drop(2, KnobDragKind::kElement, Element("D"));
  // A decimal comma is accepted and read as 1.25.
  Type(In<QLineEdit>(1, "editK"), "1,25");
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.25);
  EXPECT_EQ(owner.Runs(), 1);
  // Three refusals in a row: not a number, a negative drift length, and a minimum of 7 above the
  // maximum of 5. Each one shows its own error, puts the old text back and starts no run, so the
  // count stays at 1.
  Type(In<QLineEdit>(1, "editK"), "abc");
  Type(In<QLineEdit>(2, "editK"), "-0.2");
  Type(In<QLineEdit>(1, "editMin"), "7");
  EXPECT_EQ(boxes.Texts(test::FakeMessageBoxes::Kind::kError),
            (std::vector<QString>{"Invalid numeric format: abc", "A drift length cannot be negative: -0.2",
                                  "The minimum must lie below the maximum 5."}));
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.25);
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("D"))].length, 0.5);
  EXPECT_EQ(In<QLineEdit>(2, "editK")->text(), "0.5");
  EXPECT_EQ(In<QLineEdit>(1, "editMin")->text(), "-5");
  EXPECT_EQ(owner.Runs(), 1);
  // Beyond the range: widened, applied.
  Type(In<QLineEdit>(1, "editK"), "12");
  // The maximum moves from 5 to 15 to make room; 12 is not cut down to the old limit.
  EXPECT_EQ(In<QLineEdit>(1, "editMax")->text(), "15");
  EXPECT_EQ(owner.Runs(), 2);
}

TEST_F(KnobFrameTest, AMagnetOnAnotherFrameIsRefusedWithAWarning) {
  Drop(1, KnobDragKind::kElement, Element("QF"));
  // The second drop must leave frame 3 unconnected, still with its default name.
  Drop(3, KnobDragKind::kElement, Element("QF"));
  EXPECT_EQ(boxes.Texts(test::FakeMessageBoxes::Kind::kWarning), std::vector<QString>{"Element QF is already connected."});
  EXPECT_EQ(In<QLabel>(3, "LabName")->text(), "Knob 3");
}

TEST_F(KnobFrameTest, VariableKnobUpdatesTheFramesShowingItsDependants) {
  // Frame 1 holds the variable and frame 2 a magnet that depends on it through KD = -KF. Typing
  // 1.1 in frame 1 must set QD to -1.1 and refresh the text in frame 2, all in a single run.
  Drop(1, KnobDragKind::kVariable, VariableIndex(model, "KF"));
  Drop(2, KnobDragKind::kElement, Element("QD"));
  EXPECT_EQ(In<QLabel>(1, "LabName")->text(), "KF");
  EXPECT_FALSE(In<QSlider>(2, "slider")->isEnabled()) << "QD's k is an expression";
  Type(In<QLineEdit>(1, "editK"), "1.1");
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QD"))].quad.k, -1.1);
  EXPECT_EQ(In<QLineEdit>(2, "editK")->text(), "-1.1");
  EXPECT_EQ(owner.Runs(), 1);
}

TEST_F(KnobFrameTest, ResetAndRelease) {
  Drop(1, KnobDragKind::kElement, Element("QF"));
  // Position 3000 is a strength of 1.5. Reset goes back to 1.3, the value at the drop, and costs a
  // run of its own, hence two in total.
  In<QSlider>(1, "slider")->setValue(3000);
  In<QPushButton>(1, "butReset")->click();
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].quad.k, 1.3);
  EXPECT_EQ(In<QSlider>(1, "slider")->value(), 2600);
  EXPECT_EQ(owner.Runs(), 2);
  In<QPushButton>(1, "butWide")->click();
  EXPECT_EQ(In<QLineEdit>(1, "editMax")->text(), "10");
  // Releasing empties the frame and also sets the element's knob to -1, the mark of an element
  // that no frame holds.
  In<QPushButton>(1, "butFree")->click();
  EXPECT_EQ(In<QLabel>(1, "LabName")->text(), "Knob 1");
  EXPECT_EQ(In<QLineEdit>(1, "editK")->text(), "editK");
  EXPECT_FALSE(In<QLineEdit>(1, "editK")->isEnabled());
  EXPECT_EQ(model.latticeElements[static_cast<size_t>(Element("QF"))].knob, -1);
}

TEST_F(KnobFrameTest, VariableButtonsForTheUsedVariables) {
  VariableButtons buttons(bank, model);
  ASSERT_TRUE(buttons.Build());
  buttons.LayOut(800);
  ASSERT_EQ(buttons.ButtonCount(), 2);
  auto* kf = buttons.findChild<VariableButton*>("varbut_0");
  auto* kd = buttons.findChild<VariableButton*>("varbut_1");
  ASSERT_NE(kf, nullptr);
  ASSERT_NE(kd, nullptr);
  EXPECT_EQ(kf->text(), "KF");
  // KF is a plain number and KD an expression; the colour tells them apart, and only KF is yellow.
  EXPECT_EQ(kf->palette().color(QPalette::Window), QColor(Qt::yellow));
  EXPECT_NE(kd->palette().color(QPalette::Window), QColor(Qt::yellow));
  // KF is connected first so that the double click has a knob to release. It must do both: report
  // the variable for editing and free frame 1.
  Drop(1, KnobDragKind::kVariable, kf->Variable());
  int edited = -1;
  QObject::connect(&buttons, &VariableButtons::EditVariable, [&edited](int v) { edited = v; });
  QTest::mouseDClick(kf, Qt::LeftButton);
  EXPECT_EQ(edited, kf->Variable());
  EXPECT_EQ(In<QLabel>(1, "LabName")->text(), "Knob 1") << "the double click released the knob";
}

// The row as the user sees it: the frames carry the colours of their kinds. With
// ZAN_UI_PICTURES set the picture is kept there as knob_row.png, to look at.
TEST_F(KnobFrameTest, Picture) {
  Drop(1, KnobDragKind::kElement, Element("QF"));
  Drop(2, KnobDragKind::kVariable, VariableIndex(model, "KF"));
  Drop(3, KnobDragKind::kElement, Element("QD"));
  const QImage image = row.grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QLabel* name = In<QLabel>(1, "LabName");
  // A point 2 pixels inside the label's left edge at half its height, converted to coordinates of
  // the row because the picture covers the whole row.
  const QPoint inName = name->mapTo(&row, QPoint(2, name->height() / 2));
  EXPECT_EQ(image.pixelColor(inName), QColor(255, 0, 0)) << "quadrupoles are red";
  if (const QByteArray dir = qgetenv("ZAN_UI_PICTURES"); !dir.isEmpty()) {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(dir) + "/knob_row.png"));
  }
}

}  // namespace
}  // namespace zan
