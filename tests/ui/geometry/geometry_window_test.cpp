// The geometry window on the offscreen platform: draws the example ring, writes the tables and
// the picture, reads a polygon table back as a reference, and edits a parameter.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_file_dialogs.h"
#include "ui/geometry/geometry_window.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// The window is built together with the fixture, when the workspace is still empty, and is opened
// only after SetUp has read the ring.
class GeometryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    ASSERT_TRUE(ReadLatticeFile(kExample, workspace.lattice, workspace.log));
    // The tables and the picture go to the working directory, so it points to the temporary one;
    // the tests look for the files there.
    workspace.lattice.workingDirectory = tmp.path().string() + "/";
    window.Open();
  }
  template <typename T>
  T* Find(const char* name) {
    // A missing child is reported with EXPECT because a fatal ASSERT cannot be used in a function
    // that returns a value.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  testing::TempDir tmp;
  Workspace workspace;
  test::FakeFileDialogs dialogs;
  TGeometry window{workspace, dialogs};
};

TEST_F(GeometryWindowTest, DrawsTheRingAndWritesTheTables) {
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Geometry");
  for (const char* name : {"geo", "Butwmf", "butlist", "ButRead", "Butex", "butfull", "butleft", "butright",
                           "butup", "butdown", "butfwd", "butback"}) {
    // The lookup is the whole check: Find reports each name that has no widget.
    Find<QWidget>(name);
  }
  EXPECT_TRUE(Find<QCheckBox>("chkAsprat")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("chkCenter")->isEnabled());
  auto* grid = Find<QTableWidget>("GridParam");
  ASSERT_EQ(grid->rowCount(), 14);
  EXPECT_EQ(grid->item(3, 0)->text(), "Bending width [m]");
  EXPECT_EQ(grid->item(3, 1)->text(), "0.50");
  // The ring is drawn: the picture holds pixels of the bend colour (blue).
  Find<QCheckBox>("chkOrbit")->setChecked(true);
  // Taken after the orbit box is ticked, so the count below is made on a plan that includes that
  // option.
  const QImage picture = window.Picture();
  int blue = 0;
  for (int y = 0; y < picture.height(); ++y) {
    // The comparison adds 0 or 1, and only pure blue counts; blended edge pixels do not.
    for (int x = 0; x < picture.width(); ++x) blue += picture.pixel(x, y) == qRgb(0, 0, 255);
  }
  EXPECT_GT(blue, 20);
  // Set ZAN_UI_SHOTS to a directory to keep a screenshot for looking at; the test result does not
  // depend on it.
  if (const char* dir = std::getenv("ZAN_UI_SHOTS")) window.grab().save(QString::fromUtf8(dir) + "/geometry.png");

  // A mouse drag zooms to its rectangle; "O" returns to the full view.
  QWidget* area = Find<QWidget>("geo");
  const double fullWidth = window.Study().View().width;
  // A rectangle 50 pixels wide and 25 high, centred across the drawing near its top. The view must
  // shrink to less than a quarter of its full width.
  const QPoint from(area->width() / 2 - 25, 35), to(area->width() / 2 + 25, 60);
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(area, to);
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_LT(window.Study().View().width, fullWidth / 4);
  if (const char* dir = std::getenv("ZAN_UI_SHOTS")) window.grab().save(QString::fromUtf8(dir) + "/geometry_zoom.png");
  QTest::mouseClick(Find<QPushButton>("butfull"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(window.Study().View().width, fullWidth);

  QTest::mouseClick(Find<QPushButton>("butlist"), Qt::LeftButton);
  for (const char* suffix : {"_pos.txt", "_geo.txt", "_holy.txt"}) {
    EXPECT_TRUE(fs::exists(tmp.path() / (std::string("dba_ring") + suffix))) << suffix;
  }
  QTest::mouseClick(Find<QPushButton>("Butwmf"), Qt::LeftButton);
  // The size check tells a real picture from a file that was merely created.
  EXPECT_GT(fs::file_size(tmp.path() / "dba_ring_geometry.wmf"), 100u);

  // "<-- Data" appends the polygons of the table just written.
  const size_t own = window.Study().Polygons().size();
  // The answer is queued before the click, since the fake dialog treats an empty queue as cancel.
  // The table holds the window's own polygons, so reading it back doubles their number.
  dialogs.answers.push_back(QString::fromStdString((tmp.path() / "dba_ring_geo.txt").string()));
  QTest::mouseClick(Find<QPushButton>("ButRead"), Qt::LeftButton);
  EXPECT_EQ(window.Study().Polygons().size(), 2 * own);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].filter, "Geometry data|*GEO.TXT");
}

TEST_F(GeometryWindowTest, EditingTheStartMovesThePlan) {
  auto* grid = Find<QTableWidget>("GridParam");
  // A decimal comma is accepted: "12,5" is taken as 12.5 and shown again with a point and two
  // digits. Text that is no number, like "abc" below, ends as 0.00.
  grid->item(0, 1)->setText("12,5");
  EXPECT_EQ(grid->item(0, 1)->text(), "12.50");
  EXPECT_DOUBLE_EQ(window.Study().Plan().start.x, 12.5);
  grid->item(1, 1)->setText("abc");
  EXPECT_EQ(grid->item(1, 1)->text(), "0.00");
  window.close();
  // Read after close(), to show that the edited start outlives the window as a setting.
  EXPECT_DOUBLE_EQ(workspace.settings.GetSetting("tgeom/xini"), 12.5);
}

}  // namespace
}  // namespace zan
