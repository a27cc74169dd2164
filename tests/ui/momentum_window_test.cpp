// The off-momentum window on the offscreen platform: Go scans the example ring on a worker
// thread and plots QX, QY against dp/p with their fits.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "core/files/lattice_reader.h"
#include "core/expansion/expansion.h"
#include "tests/core/temp_dir.h"
#include "ui/momentum_window.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// Records what the window puts on the tune diagram.
struct RecordingDiagram : TuneDiagramInput {
  void SetWorkingPoint(double qx, double qy) override { working = {qx, qy}; }
  void ClearPoints() override { points.clear(); }
  void AddTunePoint(bool, double a, double b, double qy, double qx) override {
    points.push_back({b / a, qx, qy});
  }
  void SetChromaticCurve(double, double, double, double, double, double, double) override {}
  void AddScanPoint(int, double, double) override {}
  std::array<double, 2> working{};
  std::vector<std::array<double, 3>> points;  // dp/range, qx, qy
};

TEST(MomentumWindow, GoScansTheExampleRingAndPlotsTheTunes) {
  Workspace workspace;
  ASSERT_TRUE(ReadLatticeFile(kExample, workspace.lattice, workspace.log));
  ASSERT_TRUE(ExpandLattice(workspace.lattice, workspace.log));
  Tmomentum window(workspace);
  RecordingDiagram diagram;
  window.SetTuneDiagram(&diagram);
  window.show();
  auto* go = window.findChild<QPushButton*>(QStringLiteral("Butgo"));
  auto* fit = window.findChild<QPushButton*>(QStringLiteral("butfit"));
  auto* mode = window.findChild<QRadioButton*>(QStringLiteral("rbpm_1"));
  auto* table = window.findChild<QTableWidget*>(QStringLiteral("gfit"));
  ASSERT_TRUE(go && fit && mode && table);
  EXPECT_FALSE(fit->isEnabled());
  mode->click();
  EXPECT_EQ(window.Mode(), 1);
  QTest::mouseClick(go, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(fit->isEnabled(), 20000);
  const MomentumScan& scan = window.Scan();
  ASSERT_EQ(scan.values.size(), 51u);

  // The same scan as the library's on the lattice.
  LatticeModel model = workspace.lattice;
  const MomentumScan want = RunMomentumScan(model, MomentumScanOptions{});
  for (size_t i = 0; i < 51; ++i) {
    ASSERT_EQ(scan.valid[i], want.valid[i]) << i;
    EXPECT_EQ(scan.values[i][kMomQx], want.values[i][kMomQx]) << i;
  }
  // The tune diagram: the working point and one point per valid momentum, from -1 to +1.
  EXPECT_EQ(diagram.working[0], want.reference.qx0);
  const auto valid = static_cast<size_t>(std::count(want.valid.begin(), want.valid.end(), 1));
  ASSERT_EQ(diagram.points.size(), valid);
  EXPECT_EQ(diagram.points.front()[0], -1.0);
  EXPECT_EQ(diagram.points.front()[1], want.values[0][kMomQx]);
  // The fit table: QX and QY columns, rows A0..A2.
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("QX"));
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("QY"));
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("A0"));

  const QImage picture = window.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  if (const char* out = std::getenv("ZAN_UI_PNG_DIR")) picture.save(QString::fromLocal8Bit(out) + "/tmomentum.png");
}

}  // namespace
}  // namespace zan
