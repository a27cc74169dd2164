// The matching window: targets and knobs ticked, "Go!" on the worker thread, "Accept" keeping
// the strengths and asking the owner to redraw, "Abort" ending a long run, "Retry" restoring
// the strengths, and the settings it keeps.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <ostream>
#include <string>

#include "core/files/lattice_reader.h"
#include "core/settings/settings_keys.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_section.h"
#include "optics/solution/optics_state.h"
#include "tests/ui/numeric_field_sweep.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/matching/match_scan_dialog.h"
#include "ui/matching/match_scan_view.h"
#include "ui/matching/match_window.h"

// Failure messages show texts, not the bytes of QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zan {
namespace {

// A ring of FODO cells (tens of them when more than 255, the largest repeat count) with two
// plain quadrupole families and an OpticsMarker at the start.
std::string FodoRing(int cells) {
  const std::string line = cells > 255 ? "C10 : 10*CELL;\nRING : OM, " + std::to_string(cells / 10) + "*C10;\n"
                                       : "RING : OM, " + std::to_string(cells) + "*CELL;\n";
  return "Energy = 1.5;\n"
         "D1 : Drift, L = 0.5;\n"
         "QF : Quadrupole, L = 0.2, K = 1.2;\n"
         "QD : Quadrupole, L = 0.2, K = -1.2;\n"
         "B  : Bending, L = 1.0, T = " + std::to_string(360.0 / (2 * cells)) + ";\n"
         "OM : OpticsMarker;\n"
         "CELL : QF, D1, B, D1, QD, D1, B, D1;\n" + line;
}

class Owner : public MatchOwner {
 public:
  void MatchRedraw(int startPosition, const std::vector<int>& knobIds) override {
    ++redraws;
    start = startPosition;
    knobs = knobIds;
  }
  int redraws = 0;
  int start = -1;
  std::vector<int> knobs;
};

class MatchWindowTest : public ::testing::Test {
 protected:
  void Load(int cells) {
    RegisterAllSettings(workspace.settings);
    ReadAndExpandLattice("ring.zan", FodoRing(cells), workspace.lattice, workspace.log);
    window = std::make_unique<TMatch>(workspace, boxes, &owner);
    window->show();
  }
  template <typename T>
  T* Find(const QString& name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QCheckBox* KnobBox(const char* name) {
    for (QCheckBox* c : window->findChildren<QCheckBox*>()) {
      if (c->objectName().startsWith("cknb_") && c->text() == name) return c;
    }
    ADD_FAILURE() << "no knob " << name;
    return nullptr;
  }
  void TickTunes(const char* qx, const char* qy) {
    QTest::mouseClick(Find<QPushButton>("butClear"), Qt::LeftButton);
    Find<QComboBox>("inipoint")->setCurrentIndex(2);  // periodic
    Find<QCheckBox>("csel_9")->setChecked(true);
    Find<QLineEdit>("ed_9")->setText(qx);
    Find<QCheckBox>("csel_10")->setChecked(true);
    Find<QLineEdit>("ed_10")->setText(qy);
    KnobBox("QF")->setChecked(true);
    KnobBox("QD")->setChecked(true);
  }
  bool WaitForRun(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (window->Running() && timer.elapsed() < ms) QTest::qWait(5);
    return !window->Running();
  }
  // The window as a user sees it, into $ZAN_SCREENSHOT_DIR when set.
  void Snapshot(const char* name) {
    const QString dir = qEnvironmentVariable("ZAN_SCREENSHOT_DIR");
    if (!dir.isEmpty()) window->grab().save(QDir(dir).filePath(name));
  }
  double K(const char* name) {
    return workspace.lattice.latticeElements[static_cast<size_t>(ElementIndex(workspace.lattice.latticeElements, name))]
        .quad.k;
  }

  Workspace workspace;
  test::FakeMessageBoxes boxes;
  Owner owner;
  std::unique_ptr<TMatch> window;
};

TEST_F(MatchWindowTest, GoAndAcceptKeepTheMatchedStrengths) {
  Load(4);
  const double qf = K("QF");
  TickTunes("1.55", "0.35");
  QPushButton* go = Find<QPushButton>("butGo");
  ASSERT_TRUE(go->isEnabled());
  QTest::mouseClick(go, Qt::LeftButton);
  ASSERT_TRUE(WaitForRun(20000));
  QTest::qWait(10);  // the queued progress reports
  EXPECT_EQ(Find<QLabel>("result")->text(), " Successful termination");
  EXPECT_NEAR(Find<QLabel>("lab_9")->text().toDouble(), 1.55, 1e-4);
  EXPECT_NEAR(Find<QLabel>("lab_10")->text().toDouble(), 0.35, 1e-4);
  EXPECT_GT(Find<QLabel>("iteration")->text().toInt(), 1);
  EXPECT_FALSE(Find<QTableWidget>("knobGrid")->item(0, 3)->text().isEmpty());
  EXPECT_EQ(owner.redraws, 1);
  EXPECT_EQ(owner.start, 0);
  EXPECT_EQ(owner.knobs.size(), 2u);
  Snapshot("tmatch_run.png");
  QTest::mouseClick(Find<QPushButton>("butAccept"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(K("QF"), qf);
  // The lattice now has these tunes: an independent section pass with its periodic solution.
  MatchSettings s;
  s.points = {MatchStartKind::kPeriodic, 0, workspace.lattice.LatticeCount(), -1};
  LatticeModel copy = workspace.lattice;
  MatchRun check(copy, s);
  check.Finish();
  EXPECT_NEAR(check.Values()[kMatchTuneX], 1.55, 1e-6);
  EXPECT_NEAR(check.Values()[kMatchTuneY], 0.35, 1e-6);
  EXPECT_EQ(workspace.settings.GetSetting("match/qx"), 1.55);
  EXPECT_EQ(workspace.settings.GetSetting("match/cqx"), 1.0);
  EXPECT_EQ(workspace.settings.GetSetting("match/iini"), 2.0);
}

TEST_F(MatchWindowTest, AbortStopsALongRun) {
  Load(1000);
  TickTunes("290.3", "280.2");
  Find<QLineEdit>("edFrac")->setText("1");
  Find<QLineEdit>("edPrec")->setText("20");
  Find<QLineEdit>("edIter")->setText("100000");
  QTest::mouseClick(Find<QPushButton>("butGo"), Qt::LeftButton);
  QLabel* iteration = Find<QLabel>("iteration");
  QElapsedTimer timer;
  timer.start();
  while (iteration->text().toInt() < 2 && timer.elapsed() < 20000) QTest::qWait(5);
  ASSERT_TRUE(window->Running());
  QTest::mouseClick(Find<QPushButton>("butAbort"), Qt::LeftButton);
  const int atAbort = window->StepsDone();
  ASSERT_TRUE(WaitForRun(20000));
  QTest::qWait(10);
  EXPECT_EQ(Find<QLabel>("result")->text(), " Iteration aborted  ");
  // The step running when Abort was pressed ends the run: at most one more, or two when the
  // flag came between the end of a step and its count.
  EXPECT_LE(iteration->text().toInt(), atAbort + 2);
  EXPECT_GE(iteration->text().toInt(), atAbort);
  EXPECT_TRUE(Find<QPushButton>("butReset")->styleSheet().contains("lime"));
}

TEST_F(MatchWindowTest, RetryRestoresTheStrengthsFromBeforeGo) {
  Load(4);
  const double qf = K("QF"), qd = K("QD");
  TickTunes("1.55", "0.35");
  QTest::mouseClick(Find<QPushButton>("butGo"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRun(20000));
  ASSERT_NE(K("QF"), qf);
  QTest::mouseClick(Find<QPushButton>("butRetry"), Qt::LeftButton);
  EXPECT_EQ(K("QF"), qf);
  EXPECT_EQ(K("QD"), qd);
  EXPECT_TRUE(Find<QWidget>("knobPanel")->isVisible());
  EXPECT_TRUE(Find<QPushButton>("butGo")->isEnabled());
  EXPECT_EQ(owner.redraws, 2);
  QTest::mouseClick(Find<QPushButton>("butGo"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRun(20000));
  QTest::mouseClick(Find<QPushButton>("butShow"), Qt::LeftButton);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, "..seen it?");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MatchWindowTest, SettingsRestoreTheTicksOnlyForValidPoints) {
  RegisterAllSettings(workspace.settings);
  workspace.settings.SetSetting("match/iini", 2);
  workspace.settings.SetSetting("match/cqx", 1);
  workspace.settings.SetSetting("match/qx", 1.55);
  workspace.settings.SetSetting("match/kn_1", 1);
  workspace.settings.SetSetting("match/frac", 0.5);
  Load(4);
  EXPECT_EQ(Find<QComboBox>("inipoint")->currentIndex(), 2);
  EXPECT_TRUE(Find<QCheckBox>("csel_9")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("ed_9")->text(), "1.5500");
  EXPECT_EQ(Find<QLineEdit>("edFrac")->text(), "50");
  EXPECT_TRUE(Find<QCheckBox>("cknb_1")->isChecked());
  window.reset();
  workspace.settings.SetSetting("match/iini", 99);  // more than there are choices
  window = std::make_unique<TMatch>(workspace, boxes, &owner);
  EXPECT_EQ(Find<QComboBox>("inipoint")->currentIndex(), 0);
  EXPECT_FALSE(Find<QCheckBox>("cknb_1")->isChecked());
}

TEST_F(MatchWindowTest, PointsAndTheirChoices) {
  Load(4);
  QComboBox* ini = Find<QComboBox>("inipoint");
  QComboBox* mat = Find<QComboBox>("matpoint");
  EXPECT_EQ(ini->count(), 5);  // initial, final, periodic, [symmetric], OM
  EXPECT_EQ(ini->itemText(3), "[symmetric]");
  EXPECT_EQ(mat->count(), 3);
  // The current values of the chosen points: from the marker at the start to the end of a
  // ring of four 45-degree cells, the phase advances are the ring tunes.
  ini->setCurrentIndex(2);
  const double qx = Find<QLabel>("lab_9")->text().toDouble();
  EXPECT_NEAR(qx, 1.5769, 2e-4);  // zan optics of this ring: Q1 = 1.57686
  ini->setCurrentIndex(3);
  EXPECT_FALSE(mat->isEnabled());
  Snapshot("tmatch_symmetric.png");
  EXPECT_EQ(mat->currentIndex(), 1);
  EXPECT_FALSE(Find<QCheckBox>("csel_2")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>("csel_6")->isEnabled());
  ini->setCurrentIndex(0);
  EXPECT_TRUE(mat->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("csel_2")->isEnabled());
  Snapshot("tmatch_knobs.png");
  // Beta X and Y at both points are ticked by default; Go! needs a mid point for the mid ones.
  EXPECT_TRUE(Find<QCheckBox>("csel_11")->isChecked());
  QTest::mouseClick(Find<QPushButton>("butClear"), Qt::LeftButton);
  EXPECT_FALSE(Find<QCheckBox>("csel_11")->isChecked());
  // Go! needs a target and at least as many knobs.
  Find<QCheckBox>("csel_1")->setChecked(true);
  EXPECT_FALSE(Find<QPushButton>("butGo")->isEnabled());
  KnobBox("QF")->setChecked(true);
  EXPECT_TRUE(Find<QPushButton>("butGo")->isEnabled());
  Find<QCheckBox>("csel_3")->setChecked(true);
  EXPECT_FALSE(Find<QPushButton>("butGo")->isEnabled());
  ini->setCurrentIndex(2);
  QTest::mouseClick(Find<QPushButton>("butClear"), Qt::LeftButton);
  EXPECT_FALSE(Find<QCheckBox>("csel_1")->isChecked());
  EXPECT_EQ(ini->currentIndex(), 0);
}

TEST_F(MatchWindowTest, ScanPlotsEveryStepAndWritesTheTable) {
  Load(4);
  testing::TempDir dir;
  workspace.lattice.workingDirectory = dir.path().string() + "/";
  const double qf = K("QF");
  TickTunes("1.55", "0.35");
  QTest::mouseClick(Find<QPushButton>("butScan"), Qt::LeftButton);
  auto* dialog = window->findChild<TsetMatchScan*>("TsetMatchScan");
  ASSERT_NE(dialog, nullptr);
  auto* select = dialog->findChild<QComboBox*>("select");
  EXPECT_EQ(select->count(), 2);
  EXPECT_EQ(select->itemText(0), "Tune X");
  dialog->findChild<QLineEdit*>("Minimum")->setText("1.5");
  dialog->findChild<QLineEdit*>("Maximum")->setText("1.6");
  dialog->findChild<QLineEdit*>("Nsteps")->setText("3");
  QTest::mouseClick(dialog->findChild<QPushButton*>("butGo"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRun(20000));
  QTest::qWait(10);
  EXPECT_EQ(K("QF"), qf);  // every step started from, and the scan ended with, the strengths before
  auto* view = Find<MatchScanView>("scanView");
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->Function(), kMatchTuneX);
  EXPECT_EQ(Find<QLabel>("scanCaption")->text(), "Tune X");
  QTest::mouseClick(Find<QPushButton>("funcNext"), Qt::LeftButton);
  EXPECT_EQ(Find<QLabel>("scanCaption")->text(), "Tune Y");
  QTest::mouseClick(Find<QPushButton>("knobNext"), Qt::LeftButton);
  EXPECT_EQ(Find<QLabel>("scanCaption")->text(), "QF");
  Snapshot("tmatch_scan.png");
  Find<QLineEdit>("suffix")->setText(" a ");
  QTest::mouseClick(Find<QPushButton>("butWrite"), Qt::LeftButton);
  const std::string file = (dir.path() / "ring_scan_a.txt").string();
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text.toStdString(), "Data saved to text file " + file);
  const std::string text = testing::ReadText(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_NE(text.find(" |0|"), std::string::npos);
  QTest::mouseClick(Find<QPushButton>("butClose"), Qt::LeftButton);
  EXPECT_TRUE(Find<QWidget>("knobPanel")->isVisible());
  EXPECT_TRUE(Find<QPushButton>("butGo")->isEnabled());
}

// Extreme values in every numeric field: each shows its whole value or fewer digits, never a cut text.
TEST_F(MatchWindowTest, NumericFieldsShowWholeValues) {
  Load(8);
  EXPECT_GT(test::SweepNumericFields(*window), 0);
}

}  // namespace
}  // namespace zan
