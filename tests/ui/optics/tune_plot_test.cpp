// The tune diagram window on the offscreen platform: shown with the working point of the
// example ring, hidden when the periodic solution is lost, its buttons, its export and the
// settings it stores when it closes and when the program exits.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_keys.h"
#include "optics/knobs/knob_optics_run.h"
#include "optics/solution/optics_run.h"
#include "tests/core/temp_dir.h"
#include "ui/optics/tune_plot.h"
#include "ui/main/zanmenu.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// The members are built in declaration order, so the plot is created on a workspace that SetUp has
// not started yet, and it is destroyed before the workspace it was given.
class TunePlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    ASSERT_TRUE(ReadLatticeFile(kExample, workspace.lattice, workspace.log));
    // Set after the read, so it replaces whatever the reader stored there. It points into the
    // temporary directory, where the export test looks for its files.
    workspace.lattice.workingDirectory = tmp.path().string() + "/";
    AllocateOpticsTable(session.table, workspace.lattice);
    OpticsRun(session, workspace.lattice, SelectStart(session.options, workspace.lattice, kStartPeriodic));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests start from a ring
    // that has a periodic solution.
    ASSERT_TRUE(workspace.lattice.flags.periodicFound);
  }
  // Read from the table at each call, not kept from SetUp.
  double Qx() const { return static_cast<double>(session.table.summaries[0].tuneX); }
  double Qy() const { return static_cast<double>(session.table.summaries[0].tuneY); }
  template <typename T>
  T* Find(const char* name) {
    // Name and type must both match. ASSERT_NE needs a void function, so a miss is reported by
    // name and null is returned.
    T* found = plot.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  testing::TempDir tmp;
  Workspace workspace;
  OpticsSession session;
  Ttuneplot plot{workspace};
};

// The exit needs no file dialog.
class NoFileDialogs : public FileDialogs {
 public:
  std::optional<QString> OpenFileName(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
};

// Green pixels (the working point's marker, smoothed or not) in a square of half width r.
int GreenPixelsNear(const QImage& image, QPoint centre, int r) {
  // The square includes both edges: r = 40 looks at 81 x 81 positions, and those outside the image
  // are skipped.
  int n = 0;
  for (int y = centre.y() - r; y <= centre.y() + r; ++y) {
    for (int x = centre.x() - r; x <= centre.x() + r; ++x) {
      if (!image.valid(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      // The comparison adds 0 or 1. All three limits are needed: white passes the green one but
      // fails on red and blue.
      n += c.green() > 160 && c.red() < 100 && c.blue() < 100;
    }
  }
  return n;
}

TEST_F(TunePlotTest, CreatedHidden) {
  EXPECT_FALSE(plot.isVisible());
  EXPECT_EQ(plot.windowTitle(), "Tune Diagram");
  EXPECT_EQ(plot.width(), 300);
  // Comes to 322, so the window is 22 pixels higher than wide.
  EXPECT_EQ(plot.height(), 300 - 44 + 66);
}

TEST_F(TunePlotTest, ShowsTheWorkingPointOfTheExampleRing) {
  plot.SetWorkingPoint(Qx(), Qy());
  ASSERT_TRUE(plot.isVisible());
  // Compared exactly: the diagram must keep the two tunes unrounded.
  EXPECT_EQ(plot.Diagram().WorkingPoint(), (TunePoint{Qx(), Qy()}));
  EXPECT_NEAR(Qx(), 10.24, 0.05);  // the example's tunes, about 10.24 / 7.24
  EXPECT_NEAR(Qy(), 7.24, 0.05);
  // The working point is the centre of the view: its green marker is there.
  const QImage picture = plot.Picture();
  const QWidget* area = Find<QWidget>("tuneplot");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->geometry(), QRect(34, 33, 256, 256));
  EXPECT_GT(GreenPixelsNear(picture, picture.rect().center(), 40), 0);
  // The diagram starts at order 3, so the label for order 4 is still hidden; one press of
  // "butplus" brings it up in a later test.
  EXPECT_TRUE(Find<QLabel>("Lab3")->isVisibleTo(&plot));
  EXPECT_FALSE(Find<QLabel>("Lab4")->isVisibleTo(&plot));
  if (const QByteArray dir = qgetenv("ZAN_UI_PICTURES"); !dir.isEmpty()) {
    // Extra content for the saved picture only, added after the checks. These calls take the
    // vertical tune before the horizontal one, the reverse of SetWorkingPoint.
    plot.AddTunePoint(true, 1.0, 0.0, Qy() + 0.05, Qx() + 0.03);
    plot.SetChromaticCurve(0.01, 1.0, 1.0, 20.0, 10.0, 0.0, 0.0);
    plot.AddScanPoint(1, Qy() - 0.05, Qx() - 0.06);
    EXPECT_TRUE(plot.grab().save(QString::fromLocal8Bit(dir) + "/tune_diagram.png"));
  }
}

TEST_F(TunePlotTest, HiddenWhenThePeriodicSolutionIsLost) {
  plot.SetWorkingPoint(Qx(), Qy());
  ASSERT_TRUE(plot.isVisible());
  // A knob turns QF1 far too strong: the ring has no periodic solution any more.
  OpticsKnobOwner owner(session, workspace.lattice);
  KnobBank bank(workspace.lattice, workspace.log, owner);
  bank.SetCount(1);
  const int dkq = VariableIndex(workspace.lattice, "DKQ");
  ASSERT_TRUE(bank.ConnectVariable(1, dkq).connected);
  // SetValue returns false here because the new optics have no periodic solution; the flag checked
  // next is what the plot can see through its workspace.
  ASSERT_FALSE(bank.SetValue(1, 40.0, true));
  ASSERT_FALSE(workspace.lattice.flags.periodicFound);
  plot.SetWorkingPoint(Qx(), Qy());
  EXPECT_FALSE(plot.isVisible());
  // Clearing the points must not bring the window back while the solution is missing.
  plot.ClearPoints();
  EXPECT_FALSE(plot.isVisible());
  bank.SetValue(1, 0.0, true);
  ASSERT_TRUE(workspace.lattice.flags.periodicFound);
  // With the solution back, clearing the points is enough to show the window; no new working point
  // is passed.
  plot.ClearPoints();
  EXPECT_TRUE(plot.isVisible());
}

TEST_F(TunePlotTest, ButtonsChangeOrderViewAndSwitches) {
  plot.SetWorkingPoint(Qx(), Qy());
  Find<QPushButton>("butplus")->click();
  EXPECT_EQ(plot.Diagram().Settings().order, 4);
  EXPECT_TRUE(Find<QLabel>("Lab4")->isVisibleTo(&plot));
  // The order goes 3, 4, 3, 2 over the three presses.
  Find<QPushButton>("butminus")->click();
  Find<QPushButton>("butminus")->click();
  EXPECT_EQ(plot.Diagram().Settings().order, 2);
  Find<QPushButton>("butzoomin")->click();
  // One zoom step multiplies the range by 2/3, from 0.5 to 0.333. The product starts with a
  // double, so nothing is lost to integer division.
  EXPECT_DOUBLE_EQ(plot.Diagram().Settings().range, 0.5 * 2 / 3);
  Find<QPushButton>("butright")->click();
  Find<QPushButton>("butup")->click();
  // One shift step is a third of the current range, 0.333 / 3 = 0.111, so it shrinks as the view
  // is zoomed in.
  EXPECT_DOUBLE_EQ(plot.Diagram().Shift().qx, 0.5 * 2 / 3 / 3);
  EXPECT_DOUBLE_EQ(plot.Diagram().Shift().qy, 0.5 * 2 / 3 / 3);
  Find<QPushButton>("butcentre")->click();
  EXPECT_EQ(plot.Diagram().Shift(), TunePoint{});
  // setChecked sends toggled but not clicked, so the switch must follow the box's state, not the
  // mouse.
  Find<QCheckBox>("chkskew")->setChecked(true);
  EXPECT_TRUE(plot.Diagram().Settings().skew);
}

TEST_F(TunePlotTest, ExportWritesTheMetafileBesideSvgAndPng) {
  plot.SetWorkingPoint(Qx(), Qy());
  Find<QPushButton>("butexport")->click();
  for (const char* name : {"dba_ring_tuneplot.wmf", "dba_ring_tuneplot.svg", "dba_ring_tuneplot.png"}) {
    // The file names start with the stem of the lattice file, dba_ring.
    EXPECT_TRUE(fs::is_regular_file(tmp / name)) << name;
  }
}

TEST_F(TunePlotTest, ClosingStoresTheSettings) {
  plot.SetWorkingPoint(Qx(), Qy());
  Find<QPushButton>("butplus")->click();
  Find<QPushButton>("butzoomout")->click();
  Find<QCheckBox>("chknsys")->setChecked(true);
  plot.close();
  EXPECT_EQ(workspace.settings.GetSetting("tdiag/order"), 4);
  // Zooming out is the inverse step: 0.5 * 3 / 2 = 0.75. The switches are stored as the numbers 0
  // and 1; "skew" was not touched and stays 0.
  EXPECT_DOUBLE_EQ(workspace.settings.GetSetting("tdiag/qrang"), 0.75);
  EXPECT_EQ(workspace.settings.GetSetting("tdiag/nsys"), 1);
  EXPECT_EQ(workspace.settings.GetSetting("tdiag/skew"), 0);
}

TEST_F(TunePlotTest, TheMainWindowsExitStoresTheSettings) {
  NoFileDialogs dialogs;
  TMenu window(workspace, dialogs);
  // Connects the main window to the plot, so that its exit can reach the plot's settings.
  window.SetTuneDiagram(&plot);
  plot.SetWorkingPoint(Qx(), Qy());
  Find<QPushButton>("butplus")->click();
  Find<QPushButton>("butplus")->click();
  window.findChild<QAction*>("Exit1")->trigger();
  EXPECT_EQ(workspace.settings.GetSetting("tdiag/order"), 5);
  // A second store, filled only by its registration and the file, shows that the order 5 reached
  // the disk and not just the workspace. The keys are registered before the file is read.
  SettingsStore written;
  RegisterAllSettings(written);
  MessageLog log;
  ASSERT_TRUE(ReadSettings(written, tmp.path(), log));
  EXPECT_EQ(written.GetSetting("tdiag/order"), 5);
}

}  // namespace
}  // namespace zan
