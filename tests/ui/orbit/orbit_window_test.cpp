// The orbit window on the offscreen platform: "Set!" misaligns the magnets and moves the orbit,
// "correct" reduces the rms shown, the slider sets the singular values used, Exit removes the
// errors; injection mode switches the kickers; "(Test)" writes the coupling analysis.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "plot/qt/figure.h"
#include "tests/ui/numeric_field_sweep.h"
#include "tests/core/temp_dir.h"
#include "tests/studies/orbit/device_ring.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/main/coupling_test.h"
#include "ui/optics/knob_drag.h"
#include "ui/optics/optic_start.h"
#include "ui/orbit/orbit_window.h"

namespace zan {
namespace {

// Four cells give eight monitors, four horizontal and four vertical correctors, and the single
// kicker stands outside the cells. The tests rely on these counts: the slider's maximum of 4, a
// third monitor at index 2, and one kicker in injection mode.
constexpr const char* kRing =
    "D: Drift, L = 0.5; QF: Quadrupole, L = 0.2, K = 1.3; QD: Quadrupole, L = 0.2, K = -1.2;"
    "B: Bending, L = 1.0, T = 22.5; MON: Monitor; CH: H-Corrector; CV: V-Corrector;"
    "K1: Kicker, L = 0.2, K = 1.0;"
    "CELL: QF, MON, CH, D, B, D, CV, QD, MON, D, B, D;"
    "RING: K1, 4*CELL;";

// The window is declared last because it is given the workspace, the message boxes and the
// confirmation: it is built after them and destroyed before them.
class OrbitWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    ReadAndExpandLattice("ring.zan", kRing, workspace.lattice, workspace.log);
    ASSERT_GT(workspace.lattice.LatticeCount(), 0);
  }
  template <typename T>
  T* Find(const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  double Shown(const char* label) { return Find<QLabel>(label)->text().toDouble(); }
  // setText sends neither textEdited nor editingFinished, so the tests press a button afterwards
  // to make the window act on the text.
  void Type(const char* field, const QString& text) { Find<QLineEdit>(field)->setText(text); }
  // Answers the open start-point dialog with a choice and "Done".
  void Choose(const char* choice) {
    // The dialog is looked up by type among the window's children, so no closed one may linger
    // there. A failed ASSERT below leaves only this helper, and the calling test goes on.
    auto* dialog = window.findChild<Tstartsel*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QRadioButton*>(QString::fromLatin1(choice))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("butdone"))->click();
    // Delivers pending deleteLater requests now. Otherwise a finished dialog could still be a
    // child of the window, and the next Choose might find it instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  testing::TempDir tmp;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm{Answer::kNo};
  TOrbit window{workspace, boxes, confirm};
};

TEST_F(OrbitWindowTest, SetCorrectAndTheSlider) {
  window.Open(OrbitMode::kOrbit);
  // The study exists from Open until Close; the checks below reach the session, the orbit and the
  // devices through it.
  ASSERT_NE(window.Study(), nullptr);
  Choose("rbper");  // the start-point dialog is open over the window
  EXPECT_EQ(Find<QLabel>("LabPer")->text(), "periodic");
  // Start: the periodic flags are cleared, the dialog asks again.
  QTest::mouseClick(Find<QPushButton>("butsta"), Qt::LeftButton);
  // Checked before the new dialog is answered, since the choice made there sets the mode again.
  EXPECT_FALSE(window.Study()->Session().options.periodicMode);
  Choose("rbini");
  EXPECT_EQ(Find<QLabel>("LabPer")->text(), "single pass");
  QTest::mouseClick(Find<QPushButton>("butsta"), Qt::LeftButton);
  Choose("rbper");
  for (const char* name : {"butsta", "chkSext", "eddpp", "LabPer", "LabLost", "laborbstat", "panmis", "butzero",
                           "butsetagain", "butcorzero", "butbpmzero", "plotw", "panbpm", "labbpm", "butbpmmode",
                           "butbpmref", "panstat", "butcodstat", "chkKeepMax", "plotox", "plotoy", "butex", "box_1",
                           "box_12", "kn_1"}) {
    // Only the presence of each widget is checked; Find reports a missing one by its name.
    Find<QWidget>(name);
  }
  EXPECT_EQ(Find<QLabel>("LabPer")->text(), "periodic");
  EXPECT_EQ(Find<QLabel>("laborbstat")->text(), " COD ");
  // Nothing is misaligned yet, so the rms is exactly zero.
  EXPECT_EQ(Shown("labxrms"), 0.0);
  EXPECT_FALSE(Find<QWidget>("pankick")->isVisible());

  Type("EdEldx", "100");
  Type("EdEldy", "80");
  Type("EdSeed", "5");
  QTest::mouseClick(Find<QPushButton>("butmis"), Qt::LeftButton);
  int misaligned = 0;
  // Each entry with a horizontal offset adds 1. More than eight must have moved, so the errors are
  // spread over the ring and not set on a few elements.
  for (const LatticeEntry& e : workspace.lattice.lattice) misaligned += e.dx != 0.0;
  EXPECT_GT(misaligned, 8);
  // Kept as the reference for the correction, which must at least halve both values.
  const double before = Shown("labxrms"), beforeY = Shown("labyrms");
  EXPECT_GT(before, 0.01);  // mm
  EXPECT_GT(beforeY, 0.01);

  QTest::mouseClick(Find<QPushButton>("butcor"), Qt::LeftButton);
  // Four correctors per plane for eight monitors: a least-squares fit, not a zero orbit.
  EXPECT_LT(Shown("labxrms"), before / 2.0);
  EXPECT_LT(Shown("labyrms"), beforeY / 2.0);
  // Either status is accepted, as the fit may or may not end with an orbit that counts as zero.
  EXPECT_TRUE(Find<QLabel>("laborbstat")->text() == "zeroed!" || Find<QLabel>("laborbstat")->text() == "minimized");
  EXPECT_EQ(Find<QPushButton>("butocowplot")->text(), "X");
  auto* slider = Find<QSlider>("sliderw");
  // One singular value per corrector of the plane: eight monitors by four correctors give at most
  // four. The correction starts with all of them in use.
  EXPECT_EQ(slider->maximum(), 4);
  EXPECT_EQ(slider->value(), 4);
  slider->setValue(1);
  // The slider acts only on the plane named on "butocowplot". With "X" shown, plane 0 drops to one
  // value while plane 1 keeps its four.
  EXPECT_EQ(window.Study()->Response().planes[0].used, 1);
  EXPECT_EQ(window.Study()->Response().planes[1].used, 4);
  QTest::mouseClick(Find<QPushButton>("butocowplot"), Qt::LeftButton);
  EXPECT_EQ(Find<QPushButton>("butocowplot")->text(), "Y");
  // setValue sends a signal only on a change. 2 differs from both plane 0's 1 and plane 1's 4, so
  // the handler runs whichever value the switch to "Y" left on the slider.
  slider->setValue(2);
  EXPECT_EQ(window.Study()->Response().planes[1].used, 2);

  // The statistics button cycles the three modes.
  auto* stat = Find<QPushButton>("butcodstat");
  QTest::mouseClick(stat, Qt::LeftButton);
  // The first press keeps the position in mm but changes the button to "all"; the second turns the
  // label to an angle, "dX'[mr]".
  EXPECT_EQ(stat->text(), "all");
  EXPECT_EQ(Find<QLabel>("labstatx")->text(), "X [mm]");
  QTest::mouseClick(stat, Qt::LeftButton);
  EXPECT_EQ(Find<QLabel>("labstatx")->text(), "dX'[mr]");
  EXPECT_GT(Shown("labxrms"), 0.0);

  EXPECT_EQ(Find<QLabel>("LabPer")->text(), "periodic");
  EXPECT_FALSE(window.grab().toImage().isNull());

  // Close ends the study, so what is needed from it must be read before this line. The lattice
  // belongs to the workspace and outlives it, which is why the offsets must be taken out again.
  EXPECT_TRUE(window.Close());
  EXPECT_EQ(window.Study(), nullptr);
  for (const LatticeEntry& e : workspace.lattice.lattice) EXPECT_EQ(e.dx, 0.0);
}

TEST_F(OrbitWindowTest, ReSetReproducesAndZeroClears) {
  window.Open(OrbitMode::kOrbit);
  Type("EdGidx", "50");
  Type("EdEldy", "30");
  // A fixed seed makes the random errors repeatable, which the exact comparison of the two runs
  // below needs.
  Type("EdSeed", "12");
  QTest::mouseClick(Find<QPushButton>("butmis"), Qt::LeftButton);
  std::vector<double> first;
  for (const LatticeEntry& e : workspace.lattice.lattice) first.push_back(e.dy);
  QTest::mouseClick(Find<QPushButton>("butzero"), Qt::LeftButton);
  // The zero button resets the typed amplitude as well as the offsets in the lattice.
  EXPECT_EQ(Find<QLineEdit>("EdEldy")->text(), "0");
  for (const LatticeEntry& e : workspace.lattice.lattice) EXPECT_EQ(e.dy, 0.0);
  EXPECT_EQ(Shown("labyrms"), 0.0);
  // This value is typed but never applied. "butsetagain" goes back to the inputs of the last
  // applied setting, so the field must return to 0 and not keep the 1.
  Type("EdEldy", "1");
  QTest::mouseClick(Find<QPushButton>("butsetagain"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>("EdEldy")->text().toDouble(), 0.0);  // the last Set! was "zero"
  Type("EdEldy", "30");
  QTest::mouseClick(Find<QPushButton>("butmis"), Qt::LeftButton);
  std::vector<double> again;
  for (const LatticeEntry& e : workspace.lattice.lattice) again.push_back(e.dy);
  // Compared bit for bit: the same seed and amplitude must give each entry the same vertical
  // offset, even with a zeroing in between.
  EXPECT_EQ(again, first);
  Type("EdEldy", "abc");
  QTest::mouseClick(Find<QPushButton>("butmis"), Qt::LeftButton);
  ASSERT_FALSE(boxes.Texts().empty());
  // Bad input is reported in a message box that quotes the text; the fake boxes record it instead
  // of waiting for a user.
  EXPECT_EQ(boxes.Texts().back(), "Invalid numeric format: abc");
  auto* monitors = Find<QPushButton>("ButMonAbs");
  EXPECT_EQ(monitors->text(), "include BPM");
  // Replaces the invalid "abc", which is still in the field, before the next button is pressed.
  Type("EdEldy", "30");
  QTest::mouseClick(monitors, Qt::LeftButton);
  EXPECT_EQ(monitors->text(), "exclude BPM");
  // Switching to "exclude BPM" takes the offsets off the monitors at once; "butmis" is not pressed
  // again.
  for (const OrbitBpm& b : window.Study()->Devices().bpms) {
    EXPECT_EQ(workspace.lattice.lattice[static_cast<size_t>(b.position)].dy, 0.0);
  }
  window.close();
}

// A monitor shape dropped onto the monitor panel selects it; in "Reference" mode "set" stores
// the edited position as the monitor's reference, which the statistics then measure against.
TEST_F(OrbitWindowTest, MonitorPanelShowsTheOrbitAndSetsTheReference) {
  window.Open(OrbitMode::kOrbit);
  Choose("rbper");
  Type("EdEldx", "100");
  QTest::mouseClick(Find<QPushButton>("butmis"), Qt::LeftButton);
  // A copy, so its reference values stay as they were. The checks after an edit go back to the
  // study for the current ones.
  const OrbitBpm bpm = window.Study()->Devices().bpms[2];
  QWidget* panel = Find<QWidget>("panbpm");
  // The test owns the data: the events only point to it, so it is deleted after both have been
  // handled.
  QMimeData* data = MakeKnobMimeData({KnobDragKind::kElement, bpm.element});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &enter);
  // Qt sends a drop only to a widget that accepted the drag, so the panel must accept this event
  // for a real drag to work.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &drop);
  delete data;
  // A monitor carries two indices: "element" selects the element that holds the name, "position"
  // the place in the ring where the orbit is read. Mixing them up would read another entry.
  EXPECT_EQ(Find<QLabel>("labbpm")->text(),
            QString::fromStdString(workspace.lattice.latticeElements[static_cast<size_t>(bpm.element)].name));
  const double x = window.Study()->Orbit()[static_cast<size_t>(bpm.position)][kRowOrbitX];
  // The orbit is kept in metres and shown in millimetres. The tolerance covers the rounding of the
  // shown text.
  EXPECT_NEAR(Find<QLineEdit>("Edbpmx")->text().toDouble(), 1000.0 * x, 1e-4);
  EXPECT_NE(x, 0.0);
  const double rmsBefore = Shown("labxrms");
  QTest::mouseClick(Find<QPushButton>("butbpmmode"), Qt::LeftButton);
  EXPECT_EQ(Find<QPushButton>("butbpmmode")->text(), "Reference");
  // In "Reference" mode the same field shows the stored reference, still 0, in place of the orbit.
  EXPECT_EQ(Find<QLineEdit>("Edbpmx")->text().toDouble(), 0.0);
  Type("Edbpmx", "0.5");
  QTest::mouseClick(Find<QPushButton>("butbpmref"), Qt::LeftButton);
  // The typed 0.5 mm is stored as 0.0005 m.
  EXPECT_DOUBLE_EQ(window.Study()->Devices().bpms[2].refX, 0.5e-3);
  EXPECT_NE(Shown("labxrms"), rmsBefore);
  QTest::mouseClick(Find<QPushButton>("butbpmzero"), Qt::LeftButton);
  EXPECT_EQ(window.Study()->Devices().bpms[2].refX, 0.0);
  // Both numbers are read from the label, so they match exactly once the reference is back at
  // zero.
  EXPECT_EQ(Shown("labxrms"), rmsBefore);
  window.close();
}

TEST_F(OrbitWindowTest, InjectionModeSwitchesTheKickers) {
  window.Open(OrbitMode::kInjection);
  // isVisible is true only if the parents are shown too, so this also proves that Open showed the
  // window.
  EXPECT_TRUE(Find<QWidget>("pankick")->isVisible());
  EXPECT_FALSE(Find<QWidget>("panmis")->isVisible());
  ASSERT_EQ(window.Study()->Devices().kickers.size(), 1u);
  auto* kick = Find<QPushButton>("butkick");
  EXPECT_EQ(kick->text(), "OFF");
  QTest::mouseClick(kick, Qt::LeftButton);
  // The blanks belong to the button's text and count in the comparison.
  EXPECT_EQ(kick->text(), " ON ");
  EXPECT_TRUE(window.Study()->KickersOn());
  EXPECT_TRUE(Find<QWidget>("butkicktp")->isEnabled());
  // More presses than the turns can take: the count must stop at 9 and not run on or start again.
  for (int k = 0; k < 12; ++k) QTest::mouseClick(Find<QPushButton>("butkicktp"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>("Edkickturns")->text(), "9");
  QTest::mouseClick(kick, Qt::LeftButton);
  EXPECT_FALSE(Find<QWidget>("butkicktp")->isEnabled());
  window.close();
}

TEST_F(OrbitWindowTest, CouplingTestWritesTheDiagnosticsFile) {
  RunCouplingTest(workspace);
  std::ifstream in(workspace.directories.home / "diagzan.txt");
  // If the file is missing, the text stays empty and both searches fail. Only the two headings are
  // checked, not the numbers below them.
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Transfer Matrix\n"), std::string::npos);
  EXPECT_NE(text.str().find("tune, beta, alfa for the 2 modes:\n"), std::string::npos);
}

// Extreme values in every numeric field: each shows its whole value or fewer digits, never a cut text.
TEST_F(OrbitWindowTest, NumericFieldsShowWholeValues) { EXPECT_GT(test::SweepNumericFields(window), 0); }

// Monitors and correctors named BPM, HC and VC (one element at every position) are corrected as
// the same ring named MON, CH and CV: the same numbers shown, and a zeroed orbit.
TEST(OrbitWindowByKind, CorrectsAsTheRingNamedMonChCv) {
  // Collects what the window shows for each ring: the horizontal rms before the correction, then
  // both rms values and the status after it.
  std::array<QStringList, 2> shown;
  const std::array<std::string, 2> rings = {test::DeviceRing("BPM", "HC", "VC"), test::DeviceRing("MON", "CH", "CV")};
  for (size_t r = 0; r < rings.size(); ++r) {
    // All objects are created anew for each ring, so the second run cannot profit from anything
    // left by the first.
    testing::TempDir tmp;
    Workspace workspace;
    StartWorkspace(workspace, tmp.path());
    ReadAndExpandLattice("ring.zan", rings[r], workspace.lattice, workspace.log);
    test::FakeMessageBoxes boxes;
    FixedAnswer confirm{Answer::kNo};
    TOrbit window{workspace, boxes, confirm};
    window.Open(OrbitMode::kOrbit);
    window.findChild<QLineEdit*>("EdEldx")->setText("30");
    window.findChild<QLineEdit*>("EdEldy")->setText("30");
    // Both rings must get the same random errors, or their numbers could not be compared.
    window.findChild<QLineEdit*>("EdSeed")->setText("7");
    QTest::mouseClick(window.findChild<QPushButton*>("butmis"), Qt::LeftButton);
    const QString before = window.findChild<QLabel*>("labxrms")->text();
    QTest::mouseClick(window.findChild<QPushButton*>("butcor"), Qt::LeftButton);
    shown[r] = {before, window.findChild<QLabel*>("labxrms")->text(), window.findChild<QLabel*>("labyrms")->text(),
                window.findChild<QLabel*>("laborbstat")->text()};
    window.close();
  }
  EXPECT_EQ(shown[0], shown[1]);
  // Guards against an empty success: two rings without any orbit would also show equal texts.
  // Checking the first ring is enough, as the second has just been found equal.
  EXPECT_GT(shown[0][0].toDouble(), 0.0);
  EXPECT_EQ(shown[0][3], "zeroed!");
}

}  // namespace
}  // namespace zan
