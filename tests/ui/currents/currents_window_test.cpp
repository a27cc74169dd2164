// The currents window on the offscreen platform: the power supplies of a lattice with side
// files, the magnets of a selected supply, the exports; without side files it stays closed and
// the main window's entry is disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_file_dialogs.h"
#include "ui/currents/currents_window.h"
#include "ui/main/zanmenu.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using zan::testing::WriteText;

// QF and QD have strengths of equal size and opposite sign. RING holds QF twice and QD once,
// matching the three magnet lines QF-1, QF-2 and QD-1 of alloc.dat.
constexpr const char* kRing =
    "Energy = 3; QF: Quadrupole, L = 0.5, K = 1.2; QD: Quadrupole, L = 0.5, K = -1.2; D: Drift, L = 1;"
    "RING: QF, D, QD, D, QF;";

// tmp is declared before workspace, so it is destroyed after it.
class CurrentsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    WriteText(tmp.path() / "cal.dat", "QCAL: LENG=0.5, TLIN=0.1, MPOL=2;\n");
    // The last column names the supply: two lines give PS_QF and one gives PS_QD, which is where
    // the grid's two rows and its magnet count of 2 come from.
    WriteText(tmp.path() / "alloc.dat",
              "QF, QF-1, QCAL, x, pos, 1, PS_QF\nQF, QF-2, QCAL, x, pos, 2, PS_QF\nQD, QD-1, QCAL, x, neg, 3, PS_QD\n");
    // Both files hold the same lattice, but only ring.zan names the side files, without their .dat
    // ending. A difference between the two therefore comes from the side files alone.
    WriteText(tmp.path() / "ring.zan", std::string("CALIBRATION = cal; ALLOCATION = alloc;") + kRing);
    WriteText(tmp.path() / "plain.zan", kRing);
  }
  testing::TempDir tmp;
  Workspace workspace;
};

// The expected current of PS_QF is 1.2 * 3 / 0.299792458 / 0.1 = 120.083, compared as text with
// three decimals.
TEST_F(CurrentsWindowTest, ListsSuppliesAndExports) {
  ASSERT_TRUE(ReadLatticeFile(tmp.path() / "ring.zan", workspace.lattice, workspace.log));
  TCurrents window(workspace);
  ASSERT_TRUE(window.Open());
  EXPECT_EQ(window.windowTitle(), "Currents");
  auto* cgrid = window.findChild<QTableWidget*>(QStringLiteral("cgrid"));
  ASSERT_NE(cgrid, nullptr);
  ASSERT_EQ(cgrid->rowCount(), 2);
  EXPECT_EQ(cgrid->item(0, 0)->text(), "PS_QF");
  EXPECT_EQ(cgrid->item(0, 1)->text(), "2");
  // k = 1.2 at 3 GeV through TLIN 0.1: I = 1.2 Brho / 0.1.
  EXPECT_EQ(cgrid->item(0, 2)->text(), QString::number(1.2 * 3 / 0.299792458 / 0.1, 'f', 3));
  // The argument counts from 1 here: cell 2 is the second supply, while item rows of the grid
  // count from 0.
  window.cgridSelectCell(2);
  EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("edps"))->text(), "PS_QD");
  EXPECT_FALSE(window.findChild<QLineEdit*>(QStringLiteral("edps"))->isEnabled());
  auto* pgrid = window.findChild<QTableWidget*>(QStringLiteral("pgrid"));
  ASSERT_EQ(pgrid->rowCount(), 1);
  EXPECT_EQ(pgrid->item(0, 1)->text(), "QD-1");
  EXPECT_EQ(pgrid->item(0, 3)->text(), "-");
  // A picture is saved only when ZAN_UI_SHOTS names a directory. The result of save is ignored, so
  // it can't fail the test.
  if (const char* dir = std::getenv("ZAN_UI_SHOTS")) window.grab().save(QString::fromUtf8(dir) + "/currents.png");

  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("busnapKRF")), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(tmp.path() / "ring.snap"));
  // The memo is read before the second export, so both checks on its text concern the snapshot
  // alone. No tune has been calculated, hence the message at its start.
  const QString memo = window.findChild<QPlainTextEdit*>(QStringLiteral("memlog"))->toPlainText();
  EXPECT_TRUE(memo.startsWith("found no data for tune and tune matrix!")) << memo.toStdString();
  EXPECT_TRUE(memo.endsWith("ring.snap")) << memo.toStdString();
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(tmp.path() / "ring.dev"));
}

TEST_F(CurrentsWindowTest, DisabledWithoutSideFiles) {
  test::FakeFileDialogs dialogs;
  TMenu menu(workspace, dialogs);
  TCurrents window(workspace);
  // The opener captures window by reference, and window is destroyed before menu, so the opener
  // must not run after the test body.
  menu.SetToolWindowOpener(ToolWindow::kCurrents, [&window] { window.Open(); });
  menu.OpenLatticeFile(QString::fromStdString((tmp.path() / "plain.zan").string()));
  EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("tm_cur"))->isEnabled());
  EXPECT_FALSE(window.Open());
  EXPECT_FALSE(window.isVisible());
  // The same menu is used again, so the entry has to be updated on each opening and not just once
  // at construction.
  menu.OpenLatticeFile(QString::fromStdString((tmp.path() / "ring.zan").string()));
  EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("tm_cur"))->isEnabled());
}

}  // namespace
}  // namespace zan
