// The dynamic-aperture window on the example ring: a run in "X vs Y" ends with surviving and
// lost cells drawn; Stop leaves a run not valid with its finished cells; the grid buttons and
// planes; the settings written back on Exit; the exported picture.
#include "ui/tracking/track_da_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "plot/qt/figure.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/example_ring.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/window_inside_screen.h"
#include "ui/common/numeric_edit.h"

namespace zan {
namespace {

// SetUp does not open the window: a test first puts its settings into the workspace and then calls
// Open(), so that the window starts from them. The window is declared last and therefore destroyed
// first, while the workspace and the message boxes handed to it still exist.
class TrackDaWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::LoadExampleRingWithOptics(workspace, dir.path()));
    workspace.log.SetSink(&log);
  }
  void Open() {
    window = std::make_unique<TtrackDA>(workspace, boxes);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Matches object name and type together, at any depth below the window; the name goes into the
  // failure text to tell which lookup failed.
  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The Return key completes the entry as a user would; the tests read the study's settings only
  // after it.
  void Enter(const char* name, const char* text) {
    NumericEdit* e = Find<NumericEdit>(name);
    e->setText(text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
  // Waits for the caption as well as for Busy(), since the same button starts and stops a run. The
  // macro keeps the event loop turning, so queued updates still arrive during the wait.
  void WaitIdle(int ms = 60000) {
    QTRY_VERIFY_WITH_TIMEOUT(!window->Busy() && Find<QPushButton>("butstart")->text() == "Start", ms);
  }
  // Pixels of the figure's picture in a colour.
  int CountColour(QRgb colour) {
    const QImage image = Find<TFigure>("fig")->Picture();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      // The mask drops the alpha byte, so only red, green and blue count. The match is exact: a
      // blended pixel at a smoothed edge is not counted.
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return n;
  }

  testing::TempDir dir;
  Workspace workspace;
  CollectingLogSink log;
  test::FakeMessageBoxes boxes;
  std::unique_ptr<TtrackDA> window;
};

// Even with a stored size taller than the screen.
TEST_F(TrackDaWindowTest, OpensInsideTheScreen) {
  // Has to be stored before Open(), as the window takes its size when it is built.
  workspace.settings.SetSetting("trackd/hgt", 5000);
  Open();
  test::ExpectInsideScreen(*window);
}

TEST_F(TrackDaWindowTest, RunInXYDrawsSurvivingAndLostCells) {
  Open();
  EXPECT_EQ(window->windowTitle(), "Dynamic Aperture Tracking");
  EXPECT_TRUE(Find<QRadioButton>("rbxy")->isChecked());
  EXPECT_EQ(Find<QLabel>("LabNg1")->text(), "33");
  EXPECT_EQ(Find<QLabel>("Labng2")->text(), "17");
  EXPECT_EQ(Find<QLabel>("labdpp")->text(), "dp/p offset [%]");
  // The aperture field is locked at the start; PlanesAndGridButtons unlocks it by clearing
  // "cbxaper".
  EXPECT_FALSE(Find<NumericEdit>("edax")->isEnabled());
  EXPECT_FALSE(Find<NumericEdit>("edspos")->isEnabled());
  Click("butstart");
  WaitIdle();
  ASSERT_TRUE(window->ResultValid());
  int lost = 0, done = 0;
  for (const DaTestPoint& p : window->Grid().points) {
    done += p.done;
    lost += p.lost;
  }
  // A run that was not stopped must have tested each of the 33 * 17 = 561 cells. The two checks
  // after it need both kinds of cell, or one of the drawings would go untested.
  EXPECT_EQ(done, 33 * 17);
  EXPECT_GT(lost, 0);
  EXPECT_LT(lost, 33 * 17);
  // Lost cells filled light grey, the border red, the linear acceptance blue.
  EXPECT_GT(CountColour(qRgb(192, 192, 192)), 1000);
  EXPECT_GT(CountColour(qRgb(255, 0, 0)), 50);
  EXPECT_GT(CountColour(qRgb(0, 0, 255)), 50);
  EXPECT_TRUE(window->grab().save(QString::fromStdString((dir / "da_window.png").string())));
}

TEST_F(TrackDaWindowTest, StopLeavesTheFinishedCellsAndTheGrid) {
  // With this many turns a stable particle cannot finish during the short wait, so the run is
  // still going when Stop is pressed.
  workspace.settings.SetSetting("trackd/ntur", 2000000);
  Open();
  Click("butstart");
  EXPECT_EQ(Find<QPushButton>("butstart")->text(), "Stop");
  // Runs the event loop for 300 ms, which gives the first unstable cells time to be lost and
  // recorded.
  QTest::qWait(300);
  Click("butstart");
  WaitIdle(20000);
  EXPECT_FALSE(window->ResultValid());
  int done = 0;
  for (const DaTestPoint& p : window->Grid().points) {
    done += p.done;
    if (p.done) {
      EXPECT_TRUE(p.lost);  // survivors would need all two million turns
    }
  }
  // Without at least one finished cell the check inside the loop would pass without testing
  // anything.
  EXPECT_GT(done, 0);
  // The test grid in grey again, with the markers of the finished cells.
  EXPECT_GT(CountColour(qRgb(128, 128, 128)), 500);
}

TEST_F(TrackDaWindowTest, PlanesAndGridButtons) {
  Open();
  Find<QRadioButton>("rbxp")->click();
  EXPECT_EQ(Find<QLabel>("labdpp")->text(), "dp/p range  [%]");
  EXPECT_EQ(Find<QLabel>("LabNy")->text(), "Cells dp/p");
  EXPECT_EQ(Find<QLabel>("Labng2")->text(), "9");
  EXPECT_EQ(Find<NumericEdit>("eddpp")->text(), "3.000");
  // One press doubles the number of intervals, not of cells: 9 = 8 + 1 becomes 17 = 16 + 1.
  Click("butng2p");
  EXPECT_EQ(Find<QLabel>("Labng2")->text(), "17");
  Find<QRadioButton>("rbyp")->click();
  EXPECT_EQ(Find<QLabel>("LabNx")->text(), "Cells dp/p");
  // The 17 momentum cells chosen in the other plane are kept, but now count along the horizontal
  // axis.
  EXPECT_EQ(Find<QLabel>("LabNg1")->text(), "17");
  // Three presses go 17, 9, 5, 3; the other nine must leave the count at its lower limit.
  for (int i = 0; i < 12; ++i) Click("butng1m");
  EXPECT_EQ(Find<QLabel>("LabNg1")->text(), "3");
  Find<QCheckBox>("cbxaper")->setChecked(false);
  EXPECT_TRUE(Find<NumericEdit>("edax")->isEnabled());
  // A decimal comma is accepted like a point.
  Enter("edax", "12,5");
  EXPECT_EQ(window->Study().Settings().aperxMm, 12.5);
  Enter("edturns", "64");
  Click("butstart");
  WaitIdle();
  EXPECT_TRUE(window->ResultValid());
  // Three momentum cells times the 17 vertical ones, which the button presses did not touch.
  EXPECT_EQ(window->Grid().points.size(), 3u * 17u);
}

// Each value is changed through the widgets first, so the store can only hold it if Exit wrote it.
TEST_F(TrackDaWindowTest, ExitWritesTheSettingsBack) {
  Open();
  Find<QRadioButton>("rbyp")->click();
  Enter("eddpp", "2.5");
  Enter("edturns", "256");
  Click("butng2p");
  Click("butng1m");
  window->resize(900, 500);
  Click("butexit");
  const SettingsStore& s = workspace.settings;
  EXPECT_EQ(s.GetSettingInt("trackd/dmode"), 2);
  EXPECT_EQ(s.GetSettingInt("trackd/dmeth"), 2);
  // Entered in percent, stored as a fraction: 2.5 becomes 0.025.
  EXPECT_DOUBLE_EQ(s.GetSetting("trackd/dppr"), 0.025);
  EXPECT_EQ(s.GetSettingInt("trackd/ntur"), 256);
  // The grid settings are exponents e of 2^e + 1 cells. In this plane the second axis is y, raised
  // from 4 to 5 (33 cells), and the first is dp/p, lowered from 3 to 2 (5 cells); the x exponent
  // stays at 5.
  EXPECT_EQ(s.GetSettingInt("trackd/ngry"), 5);
  EXPECT_EQ(s.GetSettingInt("trackd/ngrp"), 2);
  EXPECT_EQ(s.GetSettingInt("trackd/ngrx"), 5);
  EXPECT_EQ(s.GetSettingInt("trackd/wid"), 900);
  EXPECT_EQ(s.GetSettingInt("trackd/hgt"), 500);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(TrackDaWindowTest, TooLargeMomentumOffsetIsResetToZero) {
  Open();
  Enter("eddpp", "40");
  const std::vector<QString> warnings = boxes.Texts(test::FakeMessageBoxes::Kind::kWarning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].toStdString(),
            "Closed orbit or periodic solution not found.Momentum deviation of dp/p =40.00 % is too large.  Reset to dpp=0");
  // Both the study and the edit field must return to zero, or the next run would use another
  // momentum than the one shown.
  EXPECT_EQ(window->Study().Settings().dppOffset, 0.0);
  EXPECT_EQ(Find<NumericEdit>("eddpp")->text(), "0.000");
}

TEST_F(TrackDaWindowTest, ExportWritesTheMetafile) {
  Open();
  Click("butexport");
  // file_size throws when the file does not exist, so a missing picture fails the test just as an
  // empty one does.
  EXPECT_GT(std::filesystem::file_size(dir / "dba_ring_dynap_xy.wmf"), 0u);
}

}  // namespace
}  // namespace zan
