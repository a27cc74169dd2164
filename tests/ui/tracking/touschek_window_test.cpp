// The Touschek window on the offscreen platform: opens on the example ring with the linear
// lifetime, recomputes on an input, draws every plot choice, tracks the momentum acceptance on
// a worker thread, stops on Break, zooms and writes its files.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/settings/settings_keys.h"
#include "core/text/format.h"
#include "tests/ui/numeric_field_sweep.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/tracking/touschek_window.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

class TouschekWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterAllSettings(workspace.settings));
    ASSERT_TRUE(ReadLatticeFile(kExample, workspace.lattice, workspace.log));
    ASSERT_TRUE(ExpandLattice(workspace.lattice, workspace.log));
    workspace.lattice.workingDirectory = dir.path().string() + "/";
    workspace.lattice.latticeFileName = "dba_ring.zan";
    // A quick tracking: coarse samples, few turns, a coarse resolution.
    workspace.settings.SetSetting("trackt/dels", 0.5);
    workspace.settings.SetSetting("trackt/ntur", 20);
    workspace.settings.SetSetting("trackt/delp", 0.05);
    workspace.settings.SetSetting("trackt/volt", 1.5);
    workspace.settings.SetSetting("trackt/harm", 300);
    window = std::make_unique<TtrackT>(workspace, boxes);
    window->Open();
  }

  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void Enter(const char* field, const QString& text) {
    auto* edit = Find<QLineEdit>(field);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  QImage Figure() { return Find<QWidget>("fig")->grab().toImage(); }

  zan::testing::TempDir dir;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  std::unique_ptr<TtrackT> window;
};

// Pixels that are neither white nor grey: the coloured curves.
int ColouredPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() != c.green() || c.green() != c.blue()) ++n;
    }
  }
  return n;
}

TEST_F(TouschekWindow, OpensWithTheLinearLifetimeAndRecomputesOnAnInput) {
  ASSERT_TRUE(window->isVisible());
  const TouschekStudy* study = window->Study();
  ASSERT_NE(study, nullptr);
  EXPECT_EQ(Find<QLineEdit>("edin_1")->text(), QString::fromStdString(FormatFixed(workspace.lattice.glob.energy, 6, 3)));
  EXPECT_EQ(Find<QLineEdit>("edot_1")->text(), QStringLiteral("%1").arg(workspace.lattice.glob.periods));
  EXPECT_FALSE(Find<QLineEdit>("edot_13")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>("edot_13")->text(),
            QString::fromStdString(FormatFixed(study->Lifetimes().touschekLinear / 3600.0, 7, 3)));
  EXPECT_EQ(Find<QLabel>("labtlin")->text(),
            QString::fromStdString(FormatFixed(study->Lifetimes().totalLinearHours, 15, 3)));
  EXPECT_EQ(Find<QLabel>("labdyn")->text(), QStringLiteral("-"));
  EXPECT_EQ(Find<QLabel>("labot_9")->text(), QStringLiteral("Momentum acceptance [%]"));
  EXPECT_EQ(Find<QLabel>("labin_8")->text(), QStringLiteral("Momentum resolution dp/p [%]"));

  const double charge = study->Beam().charge;
  const double lifetime = study->Lifetimes().touschekLinear;
  Enter("edin_3", QStringLiteral("2"));  // twice the default current of 1 mA
  EXPECT_NEAR(window->Study()->Beam().charge / charge, 2.0, 1e-12);
  EXPECT_NEAR(window->Study()->Lifetimes().touschekLinear / lifetime, 0.5, 1e-9);
  // The harmonic number below the bunches lowers them, and the field shows it.
  Enter("edin_4", QStringLiteral("200"));
  Enter("edin_6", QStringLiteral("100"));
  EXPECT_EQ(Find<QLineEdit>("edin_4")->text(), QStringLiteral("100"));
  // Out of range: clamped on entry.
  Enter("edin_2", QStringLiteral("150"));
  EXPECT_EQ(window->Study()->Inputs()[kTouschekCoupling], 100.0);
}

// A voltage below the energy loss: the window shows why there is no result, every output "-",
// and tracking cannot start; a bucket beyond the formulas' range shows the warnings.
TEST_F(TouschekWindow, ShowsTheMessageOfAMissingBucketAndTheFormulasLimits) {
  auto* message = Find<QLabel>("labmsg");
  EXPECT_EQ(message->text(), QString());
  Enter("edin_5", QStringLiteral("0.01"));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("no RF bucket: the voltage 0.01 MV is below the energy loss per turn ")))
      << message->text().toStdString();
  EXPECT_EQ(Find<QLineEdit>("edot_13")->text(), QStringLiteral("-"));
  EXPECT_EQ(Find<QLabel>("labtlin")->text(), QStringLiteral("-"));
  EXPECT_FALSE(Find<QPushButton>("butt")->isEnabled());
  Enter("edin_6", QStringLiteral("1"));  // harmonic number 1 and 100 MV: a bucket of some 270 %
  Enter("edin_5", QStringLiteral("100"));
  EXPECT_TRUE(message->text().contains(QStringLiteral("gas bremsstrahlung formula ends"))) << message->text().toStdString();
  EXPECT_EQ(Find<QLineEdit>("edot_12")->text(), QStringLiteral("-"));
  EXPECT_NE(Find<QLabel>("labtlin")->text(), QStringLiteral("-"));
  EXPECT_TRUE(Find<QPushButton>("butt")->isEnabled());
}

TEST_F(TouschekWindow, EveryPlotChoiceDraws) {
  const char* names[] = {"rbbeta", "rbhcy", "rbsigma", "rbapr", "rbvol", "rbma", "rbzeta", "rbinvt", "rbinvtlog"};
  const char* out = std::getenv("ZAN_UI_PNG_DIR");
  QImage first;
  for (int k = 0; k < kTouschekPlotCount; ++k) {
    Find<QRadioButton>(names[k])->click();
    EXPECT_EQ(window->PlotChoice(), k);
    const QImage image = Figure();
    EXPECT_GT(ColouredPixels(image), 200) << names[k];
    if (k == 0) first = image;
    if (k > 0) {
      EXPECT_NE(image, first) << names[k];
    }
    if (out != nullptr) image.save(QString::fromLocal8Bit(out) + QStringLiteral("/ttrackt_%1.png").arg(k));
  }
  if (out != nullptr) window->grab().save(QString::fromLocal8Bit(out) + "/ttrackt.png");
}

TEST_F(TouschekWindow, TrackGivesTheDynamicLifetimeAndBreakStops) {
  auto* track = Find<QPushButton>("butt");
  auto* brk = Find<QPushButton>("butbreak");
  EXPECT_FALSE(brk->isEnabled());
  QTest::mouseClick(track, Qt::LeftButton);
  EXPECT_TRUE(brk->isEnabled());
  EXPECT_FALSE(Find<QGroupBox>("panin")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("butex")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("Butfile")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("butplotzomin")->isEnabled());
  EXPECT_EQ(window->PlotChoice(), kTouschekPlotAcceptance);
  QTRY_VERIFY_WITH_TIMEOUT(track->isEnabled(), 60000);
  EXPECT_FALSE(brk->isEnabled());
  ASSERT_TRUE(window->Study()->DynamicValid());
  const QString dynamic = Find<QLabel>("labdyn")->text();
  EXPECT_EQ(dynamic, QString::fromStdString(FormatFixed(*window->Study()->Lifetimes().totalDynamicHours, 15, 3)));
  const char* out = std::getenv("ZAN_UI_PNG_DIR");
  if (out != nullptr) Figure().save(QString::fromLocal8Bit(out) + "/ttrackt_tracked.png");

  // Break at once on a long run: the dynamic acceptance is not valid, the linear lifetime and
  // the last dynamic text stay.
  const QString linear = Find<QLabel>("labtlin")->text();
  Enter("edin_9", QStringLiteral("10000"));
  EXPECT_FALSE(window->Study()->DynamicValid());
  QTest::mouseClick(Find<QPushButton>("butt_S"), Qt::LeftButton);
  QTest::mouseClick(brk, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(track->isEnabled(), 20000);
  EXPECT_FALSE(window->Study()->DynamicValid());
  EXPECT_EQ(Find<QLabel>("labtlin")->text(), linear);
  EXPECT_EQ(Find<QLabel>("labdyn")->text(), dynamic);
}

TEST_F(TouschekWindow, ZoomAndFiles) {
  const double period = window->Study()->PeriodLength();
  EXPECT_DOUBLE_EQ(window->Zoom().width, period);
  QTest::mouseClick(Find<QPushButton>("butplotzomin"), Qt::LeftButton);
  EXPECT_NEAR(window->Zoom().width, period / 3, 1e-12);
  QTest::mouseClick(Find<QPushButton>("butplotright"), Qt::LeftButton);
  EXPECT_NEAR(window->Zoom().centre, period / 2 + period / 9, 1e-12);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(Find<QPushButton>("butplotright"), Qt::LeftButton);
  EXPECT_NEAR(window->Zoom().centre, period - period / 6, 1e-9);  // the window stays inside the period
  QTest::mouseClick(Find<QPushButton>("butplotzomot"), Qt::LeftButton);
  EXPECT_NEAR(window->Zoom().width, period, 1e-12);

  QTest::mouseClick(Find<QPushButton>("Butfile"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("butzap"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("butmeta"), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(dir / "dba_ring_touschek.txt"));
  EXPECT_TRUE(fs::exists(dir / "dba_ring_zaplat.dat"));
  EXPECT_TRUE(fs::exists(dir / "dba_ring_touschek_0.wmf"));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, QString::fromStdString("Data saved to text file " + (dir / "dba_ring_touschek.txt").string()));

  // Exit writes the inputs back to the settings.
  Enter("edin_10", QStringLiteral("7"));
  QTest::mouseClick(Find<QPushButton>("butex"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(workspace.settings.GetSetting("trackt/gasz"), 7.0);
}

// Extreme values in every numeric field: each shows its whole value or fewer digits, never a cut text.
TEST_F(TouschekWindow, NumericFieldsShowWholeValues) { EXPECT_GT(test::SweepNumericFields(*window), 0); }

}  // namespace
}  // namespace zan
