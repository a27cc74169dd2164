// The off-momentum window on the offscreen platform: Go scans the example ring on a worker
// thread and plots QX, QY against dp/p with their fits. The optimisation panel moves two
// sextupole families of hmba to a target chromaticity and stops on Break; the export buttons
// write their files; Exit asks about the changed strengths and writes the settings back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>

#include "core/files/lattice_reader.h"
#include "core/expansion/expansion.h"
#include "core/model/element_kinds.h"
#include "core/settings/settings_keys.h"
#include "core/text/format.h"
#include "tests/core/temp_dir.h"
#include "tests/shared_data.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/tracking/momentum_window.h"
#include "ui/common/numeric_edit.h"
#include "plot/qt/figure.h"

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
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm(Answer::kYes);
  Tmomentum window(workspace, boxes, confirm);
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


// Answers "Save changes ?" from a queue and counts the questions.
struct QueuedConfirm : Confirm {
  Answer AskYesNoCancel(std::string_view) override {
    ++asked;
    const Answer a = answers.empty() ? Answer::kNo : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  }
  std::deque<Answer> answers;
  int asked = 0;
};

// The window on hmba, scanned over +-0.5 % in 5 points, QX and QY in the optimisation set with
// a target linear chromaticity of 1 (0.01 per % of dp/p), one focusing and one defocusing
// sextupole family included.
class MomentumPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lattice = test::kShared / "lattices" / "hmba.zan";
    if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << test::kShared;
    RegisterAllSettings(workspace.settings);
    ASSERT_TRUE(test::ReadAndExpand(lattice, workspace.lattice));
    workspace.lattice.workingDirectory = dir.path().string() + "/";
    workspace.lattice.latticeFileName = "hmba.zan";
    window = std::make_unique<Tmomentum>(workspace, boxes, confirm);
    window->show();
    Find<QLineEdit>("EdRange")->setText("0.5");
    Find<QLineEdit>("EdSteps")->setText("4");
    QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
    ASSERT_EQ(window->Scan().values.size(), 5u);
  }
  template <typename T>
  T* Find(const QString& name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Shows quantity q's single mode, puts q into the set and types its target A1.
  void Target(int mode, const QString& a1) {
    Find<QRadioButton>(QStringLiteral("rbpm_%1").arg(mode))->click();
    Find<QCheckBox>(QStringLiteral("cbpm_%1").arg(mode))->click();
    QTableWidget* table = Find<QTableWidget>("gfit");
    ASSERT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Target"));
    ASSERT_TRUE(table->item(1, 2)->flags() & Qt::ItemIsEditable);
    table->item(1, 2)->setText(a1);
  }
  void PrepareOptimisation() {
    Target(2, "1,0E-02");
    Target(3, "1.0E-02");
    bool f = false, d = false;
    const auto& knobs = window->Knobs();
    for (size_t k = 0; k < knobs.size(); ++k) {
      if (workspace.lattice.latticeElements[static_cast<size_t>(knobs[k].element)].kind != kSextupole) continue;
      bool& taken = knobs[k].base > 0 ? f : d;
      if (taken) continue;
      taken = true;
      Find<QCheckBox>(QStringLiteral("kn_cbxnam_%1").arg(k))->click();
    }
    ASSERT_TRUE(f && d);
  }
  QColor TotalColour() { return Find<QLabel>("LabPentot")->palette().color(QPalette::WindowText); }

  testing::TempDir dir;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  QueuedConfirm confirm;
  std::unique_ptr<Tmomentum> window;
};

TEST_F(MomentumPanelTest, CheckedQuantitiesFillTheRowsFromTheTop) {
  Find<QCheckBox>("cbpm_2")->click();
  Find<QCheckBox>("cbpm_19")->click();
  EXPECT_EQ(Find<QPushButton>("op_butnam_0")->text(), QStringLiteral("Dpath"));
  EXPECT_EQ(Find<QPushButton>("op_butnam_1")->text(), QStringLiteral("QX"));
  EXPECT_FALSE(Find<QPushButton>("op_butnam_2")->isEnabled());
  // Clicking a row's name shows its quantity.
  Find<QPushButton>("op_butnam_1")->click();
  EXPECT_EQ(window->Mode(), 2);
  // Five rows: a sixth quantity pushes the first one checked out and unchecks its box.
  for (const int m : {3, 4, 5, 7}) Find<QCheckBox>(QStringLiteral("cbpm_%1").arg(m))->click();
  EXPECT_FALSE(Find<QCheckBox>("cbpm_2")->isChecked());
  EXPECT_EQ(Find<QPushButton>("op_butnam_4")->text(), QStringLiteral("Dpath"));
  // Unchecking closes the gap.
  Find<QCheckBox>("cbpm_19")->click();
  EXPECT_EQ(Find<QPushButton>("op_butnam_4")->text(), QStringLiteral(" - - "));
}

TEST_F(MomentumPanelTest, TargetEditsChangeThePenaltyAndTheirUnits) {
  Target(2, "2.0E-02");
  EXPECT_DOUBLE_EQ(window->Targets().coefficients[kMomQx][1], 0.02);
  // The penalty of QX against the target line Qx0 + 0.02 dp: w * sum (t - v)^2 / (valid share).
  const MomentumScan& scan = window->Scan();
  double want = 0.0;
  for (size_t i = 0; i < 5; ++i) {
    const double t = scan.values[2][kMomQx] + 0.02 * scan.dppPercent[i];
    want += (t - scan.values[i][kMomQx]) * (t - scan.values[i][kMomQx]);
  }
  EXPECT_NEAR(window->Targets().penalty[kMomQx], want, 1e-12 * std::max(want, 1.0));
  EXPECT_EQ(Find<QLabel>("op_labpen_0")->text().toStdString(), FormatExponent(want, 2, 2));
  // A weight of 2 doubles it.
  NumericEdit* weight = Find<NumericEdit>("op_edtwgt_0");
  EXPECT_EQ(weight->text(), QStringLiteral("1.0"));
  weight->setText("2");
  QTest::keyClick(weight, Qt::Key_Return);
  EXPECT_EQ(weight->text(), QStringLiteral("2.0"));
  EXPECT_NEAR(window->Targets().penalty[kMomQx], 2.0 * want, 2e-12 * std::max(want, 1.0));
  EXPECT_EQ(Find<QLabel>("LabPentot")->text().toStdString(), FormatExponent(2.0 * want, 3, 2));
  // In S.I. units the cell shows 100 A1 (dp/p as a fraction) and takes it back that way.
  Find<QPushButton>("butfunit")->click();
  EXPECT_EQ(Find<QLabel>("labfunit")->text(), QStringLiteral(" S.I.[m,rad,eV]"));
  QTableWidget* table = Find<QTableWidget>("gfit");
  EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("2.000E+00"));
  table->item(1, 2)->setText("3");
  EXPECT_DOUBLE_EQ(window->Targets().coefficients[kMomQx][1], 0.03);
  // Not a number: the error box, the target unchanged.
  table->item(1, 2)->setText("x1");
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Invalid numeric format: x1"));
  EXPECT_DOUBLE_EQ(window->Targets().coefficients[kMomQx][1], 0.03);
}

TEST_F(MomentumPanelTest, OptimizeReachesTheTargetChromaticity) {
  PrepareOptimisation();
  const double start = window->Targets().total;
  QPushButton* op = Find<QPushButton>("ButOp");
  op->click();
  EXPECT_EQ(op->text(), QStringLiteral("Break"));
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 120000);
  EXPECT_EQ(op->text(), QStringLiteral("Start"));
  EXPECT_EQ(TotalColour(), QColor(0, 0, 255));
  // The least-squares line through the scan has slope 1 up to Powell's tolerance.
  for (const int q : {kMomQx, kMomQy}) {
    const std::vector<double> fit = FitToSi(FitMomentumQuantity(window->Scan(), q, 1), q);
    EXPECT_NEAR(fit[1], 1.0, 0.02) << kMomentumQuantities[q].name;
  }
  EXPECT_LT(window->Targets().total, 0.05 * start);
  if (const char* out = std::getenv("ZAN_UI_PNG_DIR")) {
    window->grab().save(QString::fromLocal8Bit(out) + "/tmomentum_optimised.png");
    Find<QPushButton>("butpdiff")->click();
    window->grab().save(QString::fromLocal8Bit(out) + "/tmomentum_difference.png");
    Find<QPushButton>("butpdiff")->click();
  }
  // The final factors are on the lattice's elements and in the fields.
  const auto& knobs = window->Knobs();
  for (size_t k = 0; k < knobs.size(); ++k) {
    if (!knobs[k].included) continue;
    EXPECT_NE(knobs[k].factor, 1.0);
    EXPECT_DOUBLE_EQ(GetKnobValue(workspace.lattice, knobs[k].element, 0, workspace.log), knobs[k].base * knobs[k].factor);
    EXPECT_EQ(Find<NumericEdit>(QStringLiteral("kn_edtvar_%1").arg(k))->text().toDouble(), std::stod(FormatGeneral(knobs[k].factor, 6)));
  }
  // Reset: base strengths again.
  Find<QPushButton>("ButReset")->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  for (const MomentumKnob& k : knobs) {
    EXPECT_EQ(k.factor, 1.0);
    EXPECT_DOUBLE_EQ(GetKnobValue(workspace.lattice, k.element, 0, workspace.log), k.base);
  }
}

TEST_F(MomentumPanelTest, BreakStopsTheOptimisation) {
  // 201 points: a run of some seconds, so that Break comes while it runs.
  Find<QLineEdit>("EdSteps")->setText("200");
  QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  PrepareOptimisation();
  QPushButton* op = Find<QPushButton>("ButOp");
  op->click();
  // After the first evaluation has been shown (green or red), Break.
  QTRY_VERIFY_WITH_TIMEOUT(TotalColour() == QColor(0, 128, 0) || TotalColour() == QColor(255, 0, 0) || !window->Busy(),
                           20000);
  ASSERT_TRUE(window->Optimising()) << "the optimisation ended before Break";
  op->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  EXPECT_EQ(op->text(), QStringLiteral("Start"));
  EXPECT_EQ(TotalColour(), QColor(255, 0, 255));
}

TEST_F(MomentumPanelTest, ExportButtonsWriteTheirFiles) {
  Find<QRadioButton>("rbpm_1")->click();
  QTest::mouseClick(Find<QPushButton>("buttxt"), Qt::LeftButton);
  const fs::path text = dir.path() / "hmba_momentum_1.txt";
  ASSERT_TRUE(fs::exists(text));
  const std::string written = test::ReadText(text);
  EXPECT_EQ(written.rfind("#  dp [%] QX,QY \n", 0), 0u) << written;
  EXPECT_NE(written.find("# Fit coefficients in units  like plot [%,mm,..]\n"), std::string::npos);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, QString::fromStdString("Data saved to text file " + (dir.path().string() + "/hmba_momentum_1.txt")));
  QTest::mouseClick(Find<QPushButton>("butmeta"), Qt::LeftButton);
  for (const char* ext : {".wmf", ".svg", ".png"}) {
    const fs::path picture = dir.path() / (std::string("hmba_momentum_1") + ext);
    EXPECT_TRUE(fs::exists(picture) && fs::file_size(picture) > 0) << picture;
  }
  // A directory that cannot be written: the log line, no box.
  workspace.lattice.workingDirectory = (dir.path() / "missing" / "").string();
  const size_t boxesBefore = boxes.shown.size();
  CollectingLogSink sink;
  workspace.log.SetSink(&sink);
  QTest::mouseClick(Find<QPushButton>("buttxt"), Qt::LeftButton);
  workspace.log.SetSink(nullptr);
  EXPECT_EQ(boxes.shown.size(), boxesBefore);
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_NE(sink.lines.back().find("could not write "), std::string::npos);
}

TEST_F(MomentumPanelTest, ExitAsksAboutChangedStrengthsAndWritesTheSettings) {
  Find<QRadioButton>("rbpm_3")->click();
  Find<QPushButton>("butfunit")->click();
  Target(3, "2.5");  // S.I.: xi1 = 2.5, A1 = 0.025
  Find<QLineEdit>("Ednford")->setText("3");
  Find<QPushButton>("butfit")->click();
  NumericEdit* factor = Find<NumericEdit>("kn_edtvar_0");
  factor->setText("1.1");
  QTest::keyClick(factor, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  const MomentumKnob knob = window->Knobs()[0];
  EXPECT_DOUBLE_EQ(GetKnobValue(workspace.lattice, knob.element, 0, workspace.log), 1.1 * knob.base);
  QPushButton* exit = Find<QPushButton>("butex");
  // Cancel keeps the window open and writes nothing.
  confirm.answers = {Answer::kCancel, Answer::kNo};
  exit->click();
  EXPECT_EQ(confirm.asked, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(workspace.settings.GetSetting("tshift/pmode"), 0.0);
  // No: the element's strength goes back to its definition; the settings are written.
  exit->click();
  EXPECT_EQ(confirm.asked, 2);
  EXPECT_FALSE(window->isVisible());
  EXPECT_DOUBLE_EQ(GetKnobValue(workspace.lattice, knob.element, 0, workspace.log), knob.base);
  const SettingsStore& s = workspace.settings;
  EXPECT_EQ(s.GetSetting("tshift/range"), 0.5);
  EXPECT_EQ(s.GetSetting("tshift/steps"), 4.0);
  EXPECT_EQ(s.GetSetting("tshift/nford"), 3.0);
  EXPECT_EQ(s.GetSetting("tshift/pmode"), 3.0);
  EXPECT_EQ(s.GetSetting("tshift/tmode"), 1.0);
  EXPECT_DOUBLE_EQ(s.GetSetting("tmom/qy1"), 0.025);
  // A new window reads them back.
  Tmomentum again(workspace, boxes, confirm);
  EXPECT_EQ(again.Mode(), 3);
  EXPECT_EQ(again.FitOrder(), 3);
  EXPECT_DOUBLE_EQ(again.Targets().coefficients[kMomQy][1], 0.025);
  EXPECT_EQ(again.findChild<QLineEdit*>("EdRange")->text(), QStringLiteral("0.5"));
}

// Pure blue pixels of the plot: the QX markers and, with chromaticities, the analytic curve.
int BluePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == QColor(0, 0, 255) ? 1 : 0;
  }
  return n;
}

TEST_F(MomentumPanelTest, AnalyticTuneCurvesFollowTheChromaticities) {
  Find<QRadioButton>("rbpm_2")->click();
  TFigure* figure = Find<TFigure>("momentumplot");
  const int markersOnly = BluePixels(figure->Picture());
  // A linear chromaticity well off the scan's (5.76), so that the curve leaves the fit.
  MomentumChromaticities xi;
  xi.available = true;
  xi.x = {8.0, 80.6, 0.0};
  xi.y = {3.935, 127.7, 0.0};
  window->SetChromaticities(xi);
  QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  EXPECT_GT(BluePixels(figure->Picture()), markersOnly + 100);
  if (const char* out = std::getenv("ZAN_UI_PNG_DIR")) window->grab().save(QString::fromLocal8Bit(out) + "/tmomentum_panel.png");
  // Difference mode draws no analytic curve.
  Find<QPushButton>("butpdiff")->click();
  EXPECT_LE(BluePixels(figure->Picture()), markersOnly + 10);
  const MomentumTuneCurves curves = AnalyticTuneCurves(window->Scan().reference, xi, 0.5);
  ASSERT_EQ(curves.qx.size(), 201u);
  // At +-0.5 %: Q0 + xi1 d + xi2 d^2 with d = +-0.005.
  EXPECT_DOUBLE_EQ(curves.qx.back(), window->Scan().reference.qx0 + 8.0 * 0.005 + 80.6 * 0.005 * 0.005);
  EXPECT_DOUBLE_EQ(curves.qy.front(), window->Scan().reference.qy0 - 3.935 * 0.005 + 127.7 * 0.005 * 0.005);
}

TEST_F(MomentumPanelTest, StopEndsALongScanAndTheProgressShowsHowFarItGot) {
  Find<QLineEdit>("EdSteps")->setText("20000");
  QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
  ASSERT_TRUE(window->Busy());
  QPushButton* stop = Find<QPushButton>("butstop");
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("Butgo")->isEnabled());
  QTest::mouseClick(stop, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  const MomentumScan& scan = window->Scan();
  ASSERT_EQ(scan.values.size(), 20001u);
  EXPECT_TRUE(scan.stopped);
  const auto valid = std::count(scan.valid.begin(), scan.valid.end(), 1);
  EXPECT_LT(valid, 20001);
  QProgressBar* progress = Find<QProgressBar>("progress");
  EXPECT_EQ(progress->maximum(), 20001);
  EXPECT_LT(progress->value(), 20001);
  EXPECT_FALSE(stop->isEnabled());
}

TEST_F(MomentumPanelTest, GoWithAnInvalidFieldShowsTheErrorAndDoesNotScan) {
  Find<QLineEdit>("EdRange")->setText("1.x");
  QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
  EXPECT_FALSE(window->Busy());
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Invalid numeric format: 1.x"));
  // An order above 12 is set back to 12; a range outside (0, 100] keeps the previous one.
  Find<QLineEdit>("EdRange")->setText("-2");
  Find<QLineEdit>("Ednford")->setText("15");
  QTest::mouseClick(Find<QPushButton>("Butgo"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  EXPECT_EQ(window->FitOrder(), 12);
  EXPECT_EQ(Find<QLineEdit>("Ednford")->text(), QStringLiteral("12"));
  EXPECT_EQ(window->Scan().options.rangePercent, 0.5);
  EXPECT_EQ(Find<QLineEdit>("EdRange")->text(), QStringLiteral("0.5"));
}

TEST_F(MomentumPanelTest, OptimizeWithoutIncludedKnobsReturnsAtOnce) {
  Target(2, "1.0E-02");
  const double before = window->Targets().total;
  QPushButton* op = Find<QPushButton>("ButOp");
  op->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
  EXPECT_EQ(op->text(), QStringLiteral("Start"));
  for (const MomentumKnob& k : window->Knobs()) EXPECT_EQ(k.factor, 1.0);
  EXPECT_DOUBLE_EQ(window->Targets().total, before);
}

TEST(MomentumWindow, WithoutAPeriodicSolutionTheTuneDiagramCloses) {
  Workspace workspace;
  ASSERT_TRUE(test::ReadAndExpand(kExample, workspace.lattice));
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm(Answer::kYes);
  Tmomentum window(workspace, boxes, confirm);
  RecordingDiagram diagram;
  int closed = 0;
  window.SetTuneDiagram(&diagram, [&closed] { ++closed; });
  window.show();
  window.findChild<QCheckBox*>("chkper")->setChecked(false);
  window.StartScan();
  QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 20000);
  EXPECT_FALSE(window.Scan().reference.periodic);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(diagram.points.empty());
  // Exit closes it too.
  window.findChild<QPushButton*>("butex")->click();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(confirm.asked, 0) << "no strength changed";
}

// An order the points can never carry is refused before the scan; an order more points failed
// for than the fit can spare is said when "Fit" is pressed, and no fit is drawn.
TEST(MomentumWindow, FitOrdersAboveThePointsAreRefused) {
  Workspace workspace;
  ASSERT_TRUE(test::ReadAndExpand(kExample, workspace.lattice));
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm(Answer::kYes);
  Tmomentum window(workspace, boxes, confirm);
  window.show();
  window.findChild<QLineEdit*>("EdSteps")->setText("4");
  window.findChild<QLineEdit*>("Ednford")->setText("12");
  window.StartScan();
  EXPECT_FALSE(window.Busy());
  EXPECT_TRUE(window.Scan().values.empty());
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text,
            QStringLiteral("Order too high: a fit of order 12 needs at least 13 points; the scan has 5 (order at most 4)"));

  window.findChild<QLineEdit*>("Ednford")->setText("4");
  window.findChild<QLineEdit*>("EdRange")->setText("60");
  window.StartScan();
  QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 20000);
  ASSERT_EQ(window.Scan().values.size(), 5u);
  ASSERT_LT(ValidMomentumPoints(window.Scan()), 5);
  window.findChild<QPushButton*>("butfit")->click();
  EXPECT_TRUE(boxes.shown.back().text.startsWith(
      QStringLiteral("No fit: a fit of order 4 needs at least 5 points with a solution; ")))
      << boxes.shown.back().text.toStdString();
}

TEST(MomentumWindow, ALatticeWithoutPositionsScansWithoutHarm) {
  testing::TempDir dir;
  Workspace workspace;
  workspace.lattice.workingDirectory = dir.path().string() + "/";
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm(Answer::kYes);
  Tmomentum window(workspace, boxes, confirm);
  window.show();
  window.StartScan();
  QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 20000);
  EXPECT_EQ(window.Scan().values.size(), 51u);
  window.findChild<QPushButton*>("ButOp")->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 20000);
  window.findChild<QPushButton*>("buttxt")->click();
  EXPECT_TRUE(fs::exists(dir.path() / "_momentum_0.txt"));
}

}  // namespace
}  // namespace zan
