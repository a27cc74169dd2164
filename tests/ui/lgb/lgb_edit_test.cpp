// The LGB editor on the offscreen platform: optimise with the defaults on the worker thread,
// write the LGB into the example lattice, load it back, overwrite and delete it; the slice
// count limit, the field limit and an interrupted run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "core/text/format.h"
#include "plot/qt/figure.h"
#include "studies/lgb/lgb_lattice.h"
#include "tests/ui/numeric_field_sweep.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/lgb/lgb_edit.h"
#include "ui/common/numeric_edit.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// The members are built in order and destroyed in reverse. The window holds on to the workspace
// and the message boxes, so it must stay the last member.
class LgbEditTest : public ::testing::Test {
 protected:
  // The window already exists when SetUp runs, as it is a member; it is shown only once the
  // lattice is loaded. A failed read ends SetUp, and the test body is then skipped.
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    ASSERT_TRUE(ReadLatticeFile(kExample, workspace.lattice, workspace.log));
    // Files the editor writes go to the scratch directory, while the lattice name still points at
    // the example and supplies the "dba_ring" part of their names.
    workspace.lattice.workingDirectory = tmp.path().string() + "/";
    workspace.lattice.latticeFileName = kExample.string();
    window.show();
  }
  template <typename T>
  T* Find(const char* name) {
    // ASSERT_NE needs a void function, so a wrong objectName is only reported here and the null
    // pointer goes back to the caller.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void Type(const char* field, const QString& text) {
    auto* edit = Find<QLineEdit>(field);
    // setText replaces the whole text without key events; the Return key that follows is what
    // makes the editor take the value.
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  void Run() {
    Find<QPushButton>("butrun")->click();
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(window.WaitForRun(60000));
  }
  QString Status() { return Find<QLabel>("labopstat")->text(); }

  testing::TempDir tmp;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  TLGBEdit window{workspace, boxes};
};

TEST_F(LgbEditTest, OptimiseCreateLoadOverwriteDelete) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Longitudinal Gradient Bend Editor"));
  EXPECT_EQ(Find<QComboBox>("ComboLGB")->currentText(), QStringLiteral("none"));
  EXPECT_FALSE(Find<QPushButton>("butcre")->isEnabled());
  // Both counts are taken before anything is created, so that later steps can be checked as
  // differences and Delete as a return to them.
  const size_t elements = workspace.lattice.definedElements.size();
  const size_t segments = workspace.lattice.segments.size();

  Run();
  EXPECT_EQ(Status(), QStringLiteral("Successful termination."));
  EXPECT_LT(window.Study().profile.i5, window.Study().reference.i5);
  EXPECT_EQ(Find<QPushButton>("butrun")->text(), QStringLiteral("Optimize field profile"));
  EXPECT_EQ(Find<QLabel>("hom0")->text(), QString::fromStdString("0.714"));  // I5_0 [1e-6/m]
  ASSERT_TRUE(Find<QPushButton>("butcre")->isEnabled());
  QImage picture = window.grab().toImage();
  EXPECT_TRUE(picture.save(QString::fromStdString((tmp / "lgb.png").string())));
  // The scratch copy goes away with the test; setting ZAN_LGB_PNG keeps one. The second picture
  // derives its name from it, lgb.png giving lgb_di5.png, so the value must contain ".png" for the
  // two to stay apart.
  if (const char* keep = std::getenv("ZAN_LGB_PNG")) picture.save(QString::fromLatin1(keep));
  Find<QPushButton>("butsho")->click();  // view 0: b^3 H
  EXPECT_EQ(Find<QPushButton>("butsho")->text(), QStringLiteral("Show dI5(s) = b^3 H"));
  if (const char* keep = std::getenv("ZAN_LGB_PNG")) {
    window.grab().save(QString::fromLatin1(keep).replace(QStringLiteral(".png"), QStringLiteral("_di5.png")));
  }

  Find<QPushButton>("butcre")->click();
  EXPECT_EQ(Status(), QStringLiteral("LGB created."));
  EXPECT_EQ(workspace.lattice.definedElements.size(), elements + 13);
  ASSERT_EQ(workspace.lattice.segments.size(), segments + 1);
  // The new segment goes to the front of the list, not behind the existing ones.
  EXPECT_EQ(workspace.lattice.segments[0].name, "LGB");
  Find<QPushButton>("butcre")->click();
  EXPECT_EQ(Status(), QStringLiteral("LGB exists already! Find other name."));
  EXPECT_EQ(workspace.lattice.definedElements.size(), elements + 13);

  // Load it back: the figures of the optimiser, Delete and Overwrite name it.
  const double i5 = window.Study().profile.i5;
  auto* combo = Find<QComboBox>("ComboLGB");
  // The entries are "none" at index 0 and the new LGB at index 1.
  ASSERT_EQ(combo->count(), 2);
  Type("Edang", QStringLiteral("5"));  // another design first
  EXPECT_NE(window.Study().parameters.angleDeg, 4.0);
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
  // test emits it to trigger the load.
  emit combo->activated(1);
  EXPECT_NEAR(window.Study().parameters.angleDeg, 4.0, 1e-12);
  // The quotient makes the tolerance relative; an absolute 1e-12 would be loose for a figure shown
  // in units of 1e-6.
  EXPECT_NEAR(window.Study().profile.i5 / i5, 1.0, 1e-12);
  EXPECT_EQ(Find<QPushButton>("butdel")->text(), QStringLiteral("Delete LGB"));
  EXPECT_TRUE(Find<QPushButton>("butdel")->isEnabled());
  // Just after loading there is nothing new to write back; Overwrite becomes available after the
  // next run.
  EXPECT_FALSE(Find<QPushButton>("butovr")->isEnabled());

  // A run with a field limit, then Overwrite.
  Find<QCheckBox>("chkbfimax")->setChecked(true);
  Type("Edbfimax", QStringLiteral("1"));  // below the homogeneous field: raised to it
  // Rigidity times curvature gives the homogeneous field, the lowest limit the field accepts.
  const double b0 = window.Study().constants.brho * window.Study().constants.h0;
  EXPECT_EQ(Find<QLineEdit>("Edbfimax")->text().toStdString(), FormatFixed(b0, 6, 3));
  Type("Edbfimax", QStringLiteral("0,5"));
  Type("Edbfimax", QStringLiteral("2.5"));
  Run();
  EXPECT_TRUE(Find<QPushButton>("butovr")->isEnabled());
  Find<QPushButton>("butovr")->click();
  std::string error;
  // Reading from the lattice instead of the window checks what Overwrite really stored. The values
  // are curvatures, hence the factor brho before comparing with the limit of 2.5; 1e-9 allows for
  // rounding.
  const std::optional<LgbFromLattice> written = ReadLgb(workspace.lattice, "LGB", error);
  ASSERT_TRUE(written) << error;
  for (const double b : written->b) EXPECT_LE(b * window.Study().constants.brho, 2.5 + 1e-9);
  // Overwrite replaces the 13 elements of the LGB and adds none.
  EXPECT_EQ(workspace.lattice.definedElements.size(), elements + 13);

  // Write data, then delete.
  Find<QPushButton>("buttxt")->click();
  EXPECT_TRUE(fs::exists(tmp / "dba_ring_LGB_LGB.txt"));
  Find<QPushButton>("butdel")->click();
  EXPECT_EQ(workspace.lattice.definedElements.size(), elements);
  EXPECT_EQ(workspace.lattice.segments.size(), segments);
  EXPECT_EQ(combo->currentText(), QStringLiteral("none"));
  EXPECT_EQ(Find<QPushButton>("butdel")->text(), QStringLiteral("Delete"));

  // A name typed in lower case is upper case; a second LGB beside the first.
  Run();
  auto* name = Find<QLineEdit>("Ednam");
  name->clear();
  // Single key clicks send the text through the same path as a user's typing, where the change to
  // upper case must show.
  QTest::keyClicks(name, QStringLiteral("half1"));
  EXPECT_EQ(name->text(), QStringLiteral("HALF1"));
  Find<QPushButton>("butcre")->click();
  EXPECT_EQ(Status(), QStringLiteral("HALF1 created."));
  // The first LGB was deleted above, so the list holds just the new one.
  EXPECT_EQ(ListLgbs(workspace.lattice), std::vector<std::string>{"HALF1"});
}

TEST_F(LgbEditTest, SlicesAreLimitedAndBadNumbersRefused) {
  Type("Edsli", QStringLiteral("30"));
  // 30 is cut to the limit of 22, in the field as well as in the profile behind it.
  EXPECT_EQ(Find<QLineEdit>("Edsli")->text(), QStringLiteral("22"));
  EXPECT_EQ(window.Study().profile.Slices(), 22);
  Type("Edlen", QStringLiteral("abc"));
  // This has to be an ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Invalid numeric format: abc"));
  Type("Edlen", QStringLiteral("0"));
  // Neither "abc" nor 0 has replaced the length.
  EXPECT_EQ(window.Study().parameters.length, 0.4);
  Find<QPushButton>("butsab")->click();
  EXPECT_EQ(Find<QPushButton>("butsab")->text(), QStringLiteral("Dispersion suppressor"));
  EXPECT_EQ(window.Study().parameters.mode, LgbMode::kDispersionSuppressor);
}

TEST_F(LgbEditTest, InterruptKeepsTheBestProfile) {
  Find<QPushButton>("butrun")->click();
  Find<QPushButton>("butrun")->click();  // "Interrupt" at once
  ASSERT_TRUE(window.WaitForRun(60000));
  const QString status = Status();
  // The worker may finish before it notices the request, so both endings are accepted.
  EXPECT_TRUE(status == QStringLiteral("Interrupted.") || status == QStringLiteral("Successful termination."))
      << status.toStdString();
  // Even a run stopped at once must leave a profile no worse than the reference it started with;
  // the factor leaves room for rounding when the two are equal.
  EXPECT_LE(window.Study().profile.i5, window.Study().referenceProfile.i5 * (1 + 1e-9));
}

// The plot shows the reference profile as soon as the window is open, before any button.
TEST_F(LgbEditTest, PlotIsDrawnAtOpening) {
  // Lets the pending show and paint events run before the picture is taken.
  QApplication::processEvents();
  const QImage picture = Find<TFigure>("figure")->Picture();
  // Counts the pixels that are not opaque white; the threshold of 1000 keeps a few stray ones from
  // passing as a plot.
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) coloured += picture.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
  }
  EXPECT_GT(coloured, 1000) << "blank plot";
}

// Extreme values in every numeric field: each shows its whole value or fewer digits, never a cut text.
TEST_F(LgbEditTest, NumericFieldsShowWholeValues) { EXPECT_GT(test::SweepNumericFields(window), 0); }

}  // namespace
}  // namespace zan
