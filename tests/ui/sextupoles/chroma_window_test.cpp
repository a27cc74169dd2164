// The sextupole window on the offscreen platform, on the example ring: one line per family and
// per term, step buttons against the optics engine's chromaticity, the chromaticity
// correction, the vector window, strength files, the optimiser on its worker thread against a
// plain run, Exit with its results, and the main window's "Sextupoles" button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/files/document.h"
#include "core/text/format.h"
#include "nonlinear/sextupole_optimizer.h"
#include "tests/ui/numeric_field_sweep.h"
#include "tests/core/temp_dir.h"
#include "tests/ring_chromaticity.h"
#include "tests/ui/fake_file_dialogs.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/window_inside_screen.h"
#include "ui/sextupoles/chroma_ham_line.h"
#include "ui/sextupoles/chroma_sex_line.h"
#include "ui/sextupoles/chroma_vector_plot.h"
#include "ui/sextupoles/chroma_window.h"
#include "ui/main/zanmenu.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
// Built from ZAN_SOURCE_DIR, so the example is found whatever directory the test program is
// started in.
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";
constexpr int kTerm3Qx = 3;  // 3Qx, H30000

// Records what the window puts on the tune diagram.
struct RecordingDiagram : TuneDiagramInput {
  void SetWorkingPoint(double qx, double qy) override { working = {qx, qy}; }
  // Leaves working and curve alone, so after a redraw points holds what was added since the last
  // clear, while the other two hold the latest call.
  void ClearPoints() override {
    points.clear();
    ++clears;
  }
  // The two tunes arrive vertical first and are stored horizontal first, so an entry of points has
  // the same order as working. Calls with line false are dropped, which is why the tests can count
  // footprint points directly.
  void AddTunePoint(bool line, double, double, double qy, double qx) override {
    if (line) points.push_back({qx, qy});
  }
  // Keeps the first three arguments, the momentum range and the two horizontal values after it;
  // the other four are discarded.
  void SetChromaticCurve(double d, double c1x, double c1y, double, double, double, double) override {
    curve = {d, c1x, c1y};
  }
  void AddScanPoint(int, double, double) override {}
  std::array<double, 2> working{};
  std::array<double, 3> curve{};
  std::vector<std::array<double, 2>> points;
  int clears = 0;
};

// Each test gets its own temporary directory, workspace and open window. Tests act through the
// widgets, found by object name, and compare what the labels show with what Desk() holds.
class ChromaWindowTest : public ::testing::Test {
 protected:
  // The lattice is copied into the temporary directory, so files written beside it stay out of the
  // source tree. The ring_mogares folder must exist before the window opens, because the load
  // button is expected to be visible from the start. If the lattice fails to open, the fatal
  // assertion ends SetUp before a window exists, and googletest then skips the test body.
  void SetUp() override {
    StartWorkspace(workspace, tmp.path());
    const fs::path lattice = tmp.path() / "ring.zan";
    fs::copy_file(kExample, lattice);
    fs::create_directories(tmp.path() / "ring_mogares");
    ASSERT_TRUE(OpenLatticeFile(workspace, lattice.string()));
    window = std::make_unique<TChroma>(workspace, boxes, dialogs, confirm, &diagram, [this] { ++diagramClosed; });
    window->Open();
  }
  // With no template argument it looks up a push button, which is why the plain Find calls below
  // can click the result. A missing name is reported as a non-fatal failure and nullptr is
  // returned, so a caller that dereferences at once needs the name to exist.
  template <typename T = QPushButton>
  T* Find(QWidget* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  TCSex* Family(int n) { return Find<TCSex>(window.get(), QStringLiteral("cs_%1").arg(n)); }
  TCHam* TermLine(int t) { return Find<TCHam>(window.get(), QStringLiteral("ch_%1").arg(t)); }
  QString TermValue(int t) { return Find<QLabel>(TermLine(t), QStringLiteral("LabVal"))->text(); }
  // Reads the text of the field, not the desk's number, so it carries the rounding of the display.
  // Tests that need the exact value use Desk().Value(n).
  double Strength(int n) { return Find<QLineEdit>(Family(n), QStringLiteral("EdVal"))->text().toDouble(); }
  // The grab and its null check run every time, so the widget is rendered even when no pictures
  // are wanted. The file is written only if ZAN_UI_PNG_DIR is set.
  void SavePicture(QWidget* w, const char* name) {
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (const char* out = std::getenv("ZAN_UI_PNG_DIR")) picture.save(QString::fromLocal8Bit(out) + "/" + name);
  }

  zan::testing::TempDir tmp;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  test::FakeFileDialogs dialogs;
  FixedAnswer confirm{Answer::kYes};
  RecordingDiagram diagram;
  int diagramClosed = 0;
  // Declared last so that it is destroyed first, while the workspace, the fakes and the diagram it
  // was given still exist.
  std::unique_ptr<TChroma> window;
};

TEST_F(ChromaWindowTest, OpensWithOneLinePerFamilyAndPerTerm) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Chroma"));
  EXPECT_EQ(window->findChildren<TCSex*>().size(), 2);  // SF, SD
  EXPECT_EQ(window->findChildren<TCHam*>().size(), 26);
  // Together with the count of 26 above, finding ch_0 to ch_25 shows that the names run without
  // gaps and that no line has a name outside that range.
  for (int t = 0; t < 26; ++t) EXPECT_NE(TermLine(t), nullptr) << t;
  EXPECT_EQ(Find<QLabel>(Family(0), QStringLiteral("LabName"))->text(), QStringLiteral("SF"));
  EXPECT_NE(Find<QCheckBox>(window.get(), QStringLiteral("csel_0")), nullptr);
  EXPECT_NE(Find<QCheckBox>(window.get(), QStringLiteral("csel_1")), nullptr);
  // No octupoles: no octupole panel, no octupole range field.
  EXPECT_TRUE(Find<QWidget>(window.get(), QStringLiteral("panOsvd"))->isHidden());
  EXPECT_TRUE(Find<QWidget>(window.get(), QStringLiteral("EdRangeO"))->isHidden());
  // Targets only on the real terms; the strength file folder exists, so "load " shows.
  EXPECT_TRUE(Find<QWidget>(TermLine(2), QStringLiteral("EdTarg"))->isHidden());
  EXPECT_FALSE(Find<QWidget>(TermLine(12), QStringLiteral("EdTarg"))->isHidden());
  EXPECT_FALSE(Find(window.get(), QStringLiteral("ButLoad"))->isHidden());
  EXPECT_EQ(Find(window.get(), QStringLiteral("butphase"))->text(), QStringLiteral("vec"));
  // The tune diagram: the working point and the footprint of the design.
  const auto& chrom = window->Desk().Chrom();
  // Compared exactly: the diagram is to receive the desk's own doubles, not values read back from
  // text.
  EXPECT_EQ(diagram.working[0], chrom.qx);
  EXPECT_EQ(diagram.working[1], chrom.qy);
  EXPECT_EQ(diagram.points.size(), 2u);
  EXPECT_EQ(diagram.curve[0], 0.03);
  EXPECT_EQ(diagram.curve[1], chrom.terms[kTermChromX].real());
  SavePicture(window.get(), "tchroma.png");
}

TEST_F(ChromaWindowTest, StepButtonsChangeStrengthTermsAndBars) {
  TCSex* sf = Family(0);
  const double before = Strength(0);
  const QString chromBefore = TermValue(kTermChromX);
  const QString h21Before = TermValue(kTermH21000);
  const double barBefore = TermLine(kTermH21000)->BarRatio();
  // Computed from workspace.lattice before the click. The second computation below can differ from
  // it only if the step has reached the lattice, so the comparison covers more than the window's
  // own model.
  const auto [x0, y0] = test::RingChromaticityWithKicks(workspace.lattice);
  Find(sf, QStringLiteral("Butpp"))->click();  // >> : 20 steps of 0.01
  EXPECT_NEAR(Strength(0), before + 0.2, 1e-9);
  EXPECT_NEAR(window->Desk().Value(0), before + 0.2, 1e-12);
  EXPECT_NE(TermValue(kTermChromX), chromBefore);
  EXPECT_NE(TermValue(kTermH21000), h21Before);
  EXPECT_NE(TermLine(kTermH21000)->BarRatio(), barBefore);
  // The shown chromaticity moved as the optics engine's did.
  const auto [x1, y1] = test::RingChromaticityWithKicks(workspace.lattice);
  // The two labels are rounded text: with two decimals each is off by up to 0.005, so their
  // difference by up to 0.01, which the absolute 0.02 covers. The relative 2 % allows for the
  // window and the optics engine computing chromaticity in different ways.
  EXPECT_NEAR(TermValue(kTermChromX).toDouble() - chromBefore.toDouble(), x1 - x0, 0.02 + 0.02 * std::abs(x1 - x0));
  Find(sf, QStringLiteral("Butm"))->click();
  // One single step back from the raised value: 0.20 - 0.01 = 0.19 above the start.
  EXPECT_NEAR(Strength(0), before + 0.19, 1e-9);
  Find(sf, QStringLiteral("Butres"))->click();
  // Reset goes back to the strength from before both clicks, not just to the previous step.
  EXPECT_NEAR(Strength(0), before, 1e-9);
  Find(sf, QStringLiteral("Butoff"))->click();
  EXPECT_EQ(window->Desk().Value(0), 0.0);
  // A typed value beyond the maximum is clipped and the field turns red.
  auto* edit = Find<QLineEdit>(sf, QStringLiteral("EdVal"));
  // QLineEdit emits returnPressed and editingFinished on the key press, not on setText, so a typed
  // entry is imitated in two steps here and in the tests below.
  edit->setText(QStringLiteral("25"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(window->Desk().Value(0), 10.0);
  EXPECT_TRUE(edit->styleSheet().contains(QStringLiteral("#ff0000")));
  // The lock disables the line's buttons.
  Find<QCheckBox>(sf, QStringLiteral("CheckLock"))->click();
  EXPECT_FALSE(Find(sf, QStringLiteral("Butp"))->isEnabled());
  EXPECT_TRUE(window->Desk().Locked(0));
}

TEST_F(ChromaWindowTest, WeightButtonsAndBars) {
  TCHam* line = TermLine(kTerm3Qx);
  auto* weight = Find<QLineEdit>(line, QStringLiteral("EdWeight"));
  EXPECT_EQ(weight->text(), QStringLiteral("1.0"));
  Find(line, QStringLiteral("ButPlus"))->click();
  EXPECT_EQ(weight->text(), QStringLiteral("2.0"));
  EXPECT_EQ(window->Desk().Weights().exponent[kTerm3Qx], 2.0);
  // From 2.0 two presses reach 0.0; the third checks that the exponent stops there instead of
  // going negative.
  for (int i = 0; i < 3; ++i) Find(line, QStringLiteral("ButMinus"))->click();
  EXPECT_EQ(window->Desk().Weights().exponent[kTerm3Qx], 0.0);
  EXPECT_EQ(line->BarRatio(), 0.0);
  // The largest weighted term has the full bar.
  const PenaltyResult& r = window->Desk().Result();
  int largest = 0;
  for (int t = 0; t < kChromTermCount; ++t) {
    // The exact comparison works because the largest value is expected to be one of these
    // magnitudes itself. If two terms tie, the later index is taken, and its bar is full as well.
    if (std::abs(r.weighted[static_cast<size_t>(t)]) == r.largest) largest = t;
  }
  EXPECT_DOUBLE_EQ(TermLine(largest)->BarRatio(), 1.0);
}

TEST_F(ChromaWindowTest, ChromaticityCorrectionWithTwoFamilies) {
  auto* target = Find<QLineEdit>(TermLine(kTermChromX), QStringLiteral("EdTarg"));
  // The target is entered before any family is chosen, so the first correction already aims at 1.
  // The vertical target is left alone, and the vertical label is then expected to read 0.00.
  target->setText(QStringLiteral("1"));
  QTest::keyClick(target, Qt::Key_Return);
  // Two chromaticities need two free strengths, so both families have to be selected before the
  // correction can become active.
  Find<QCheckBox>(window.get(), QStringLiteral("csel_0"))->click();
  Find<QCheckBox>(window.get(), QStringLiteral("csel_1"))->click();
  ASSERT_TRUE(window->Desk().ChromaActive());
  EXPECT_EQ(TermValue(kTermChromX), QStringLiteral("1.00"));
  EXPECT_EQ(TermValue(kTermChromY), QStringLiteral("0.00"));
  for (int f = 0; f < 2; ++f) {
    auto* lock = Find<QCheckBox>(Family(f), QStringLiteral("CheckLock"));
    // While the correction is active it determines both strengths. The lock therefore shows as set
    // and cannot be released by hand; releasing it would let the line's buttons work against the
    // correction.
    EXPECT_TRUE(lock->isChecked());
    EXPECT_FALSE(lock->isEnabled());
  }
  EXPECT_FALSE(Find(TermLine(kTermChromX), QStringLiteral("ButPlus"))->isEnabled());
  // Stepping another ... there is none; a new target is corrected at once.
  target->setText(QStringLiteral("2"));
  QTest::keyClick(target, Qt::Key_Return);
  EXPECT_EQ(TermValue(kTermChromX), QStringLiteral("2.00"));
  // Taking away one of the two families is enough to end the correction, and the weight buttons
  // and lock boxes become usable again.
  Find<QCheckBox>(window.get(), QStringLiteral("csel_1"))->click();
  EXPECT_FALSE(window->Desk().ChromaActive());
  EXPECT_TRUE(Find(TermLine(kTermChromX), QStringLiteral("ButPlus"))->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(Family(0), QStringLiteral("CheckLock"))->isEnabled());
  SavePicture(window.get(), "tchroma_corrected.png");
}

TEST_F(ChromaWindowTest, SelectCyclesTheVectorWindow) {
  QPushButton* select = Find(window.get(), QStringLiteral("butselect"));
  TSVectorPlot* plot = window->VectorPlot();
  EXPECT_FALSE(plot->isVisible());
  select->click();
  ASSERT_TRUE(plot->isVisible());
  EXPECT_EQ(plot->windowTitle(), QStringLiteral("First order drive terms"));
  // The first vector belongs to term 2, so term t is at index t - 2 and the 3Qx vector checked
  // below is at index 1.
  ASSERT_EQ(plot->Vectors().size(), 8u);  // terms 2..9
  // Term 3 (3Qx): the sum over families of strength times the one-period coefficient.
  const ChromModel& chrom = window->Desk().Chrom();
  Cplx h30000 = 0.0;
  // Rebuilds the term from the model's families instead of reading chrom.terms, so the plotted
  // vector is checked against its definition.
  for (const SextFamily& f : chrom.families) h30000 += f.sliceStrength * f.unitOnePeriod[3];
  EXPECT_NEAR(std::abs(plot->Vectors()[1] - h30000), 0.0, 1e-12 * std::abs(h30000));
  SavePicture(plot, "tsvectorplot_1.png");
  select->click();
  EXPECT_EQ(plot->windowTitle(), QStringLiteral("Qx     H21000"));
  // One vector per kick, followed by their total, which is why back() is the one compared with
  // term 2.
  ASSERT_EQ(plot->Vectors().size(), chrom.kicks.size() + 1);
  // One period, every slice drawn with its family's total strength (4 slices each): the total
  // of the kick vectors is four times term 2.
  EXPECT_NEAR(std::abs(plot->Vectors().back() - 4.0 * chrom.terms[kTermH21000]), 0.0,
              1e-9 * std::abs(chrom.terms[2]));
  SavePicture(plot, "tsvectorplot_2.png");
  // The plot is at selection 2 here. Seven clicks, for s = 2 to 8, take it to 9, and the next one
  // closes it.
  for (int s = 2; s < 9; ++s) select->click();
  EXPECT_EQ(plot->Selection(), 9);
  select->click();
  EXPECT_FALSE(plot->isVisible());
  // Without inc2q the cycle ends at term 6.
  Find<QCheckBox>(window.get(), QStringLiteral("Check2Q"))->click();
  // Closing the plot has put the selection back to 0, so six clicks lead to 6. The seventh goes to
  // 0 again where it went on to 7 before the box was clicked.
  for (int s = 0; s < 6; ++s) select->click();
  EXPECT_EQ(plot->Selection(), 6);
  select->click();
  EXPECT_EQ(plot->Selection(), 0);
}

TEST_F(ChromaWindowTest, StrengthFilesWriteAndReadBack) {
  const fs::path file = tmp.path() / "ring_mogares" / "best.txt";
  // The entries differ on purpose: one is plain, one has a lower-case name and spaces, one sets k1
  // and one names no element of the ring. The temporary stream is closed at the end of the
  // statement, so the file is complete before the button reads it.
  std::ofstream(file) << "SF[k2]=40\nsd[k2] = -60\nQF1[k1]=3\nNOTHING[k2]=1\n";
  dialogs.answers.push_back(QString::fromStdString(file.string()));
  Find(window.get(), QStringLiteral("ButLoad"))->click();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].directory.toStdString(), (tmp.path() / "ring_mogares").string() + "/");
  // The file's k2 is halved to give the element's k, 40 to 20, and the line shows that times 0.2,
  // so 4.0. For SD, -60 becomes -30 and then -6.0. Both stay inside the maximum of 10, so no
  // clipping hides an error.
  EXPECT_NEAR(Strength(0), 40.0 / 2.0 * 0.2, 1e-9);
  EXPECT_NEAR(Strength(1), -60.0 / 2.0 * 0.2, 1e-9);
  // Takes the first element of that name and gives 0.0 if there is none, which fails both checks
  // below since neither expects zero.
  const auto sext = [this](const char* name) {
    for (const Element& e : workspace.lattice.latticeElements) {
      if (e.name == name) return e.sext.k;
    }
    return 0.0;
  };
  EXPECT_NEAR(sext("SF"), 20.0, 1e-12);  // b3L / L
  EXPECT_NEAR(sext("SD"), -30.0, 1e-12);
  // The S-matrix file is written beside the lattice.
  Find(window.get(), QStringLiteral("butsmat"))->click();
  EXPECT_TRUE(fs::exists(tmp.path() / "ring_smatrix.txt"));
}

TEST_F(ChromaWindowTest, OptimiserOnTheWorkerThreadEqualsAPlainRun) {
  // The same run on copies, in this thread.
  ChromModel chrom = window->Desk().Chrom();
  LatticeModel model = workspace.lattice;
  OctupoleSvd octupoles;
  const SextupoleDesign design = window->Desk().DesignFor(octupoles);
  PowellControl control;
  // The step and kmax both come from the window's limits; with other values the two searches would
  // take different paths and could not be compared exactly.
  control.step = window->Desk().Limits().mamp;
  const OptimizerResult plain = OptimizeSextupoles(chrom, model, design, window->Desk().Limits().kmax, control);

  // The spy is connected before the click so that the signal cannot be missed. Its wait() runs the
  // event loop, which lets the worker's result be delivered to this thread.
  QSignalSpy finished(window.get(), &TChroma::OptimizationFinished);
  QPushButton* start = Find(window.get(), QStringLiteral("ButMin"));
  start->click();
  EXPECT_TRUE(window->Optimizing());
  EXPECT_EQ(start->text(), QStringLiteral("Break"));
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(start->text(), QStringLiteral("Start"));
  EXPECT_FALSE(window->Optimizing());
  for (size_t f = 0; f < chrom.families.size(); ++f) {
    // Exact equality is intended: the same start, limits and arithmetic must give the same
    // numbers, whichever thread does the work.
    EXPECT_EQ(window->Desk().Chrom().families[f].sliceStrength, chrom.families[f].sliceStrength) << f;
  }
  auto* label = Find<QLabel>(window.get(), QStringLiteral("LabPen"));
  EXPECT_EQ(label->text().toStdString(), FormatExponent(plain.penalty, 3, 2));
  EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#0000ff")));
  // The penalty is relative to the start, which counts as 1, so a smaller value means that the run
  // improved the design.
  EXPECT_LT(plain.penalty, 1.0);
}

TEST_F(ChromaWindowTest, ExitStoresResultsAndSettings) {
  // Raises the exponent from 1.0 to 2.0, so that the stored setting can be told from the starting
  // value.
  Find(TermLine(kTerm3Qx), QStringLiteral("ButPlus"))->click();
  QSignalSpy stored(window.get(), &TChroma::ResultsStored);
  Find(window.get(), QStringLiteral("ButEx"))->click();
  EXPECT_EQ(stored.count(), 1);
  ASSERT_TRUE(window->Results());
  EXPECT_TRUE(window->Results()->available);
  EXPECT_EQ(window->Results()->qxx, window->Desk().Chrom().terms[kTermQxx].real());
  EXPECT_EQ(workspace.settings.GetSetting("chrom/hw03"), 2.0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(diagramClosed, 1);
}

TEST_F(ChromaWindowTest, OptionsEnableTheirTermLines) {
  struct Case {
    const char* box;
    std::vector<int> terms;
  };
  const Case cases[] = {{"Check2Q", {7, 8, 9}},
                        {"CheckQxx", {12, 13, 14}},
                        {"CheckCr2", {10, 11, 23, 24}},
                        {"CheckOct", {15, 16, 17, 18, 19, 20, 21, 22}}};
  for (const Case& c : cases) {
    auto* box = Find<QCheckBox>(window.get(), QString::fromLatin1(c.box));
    // Each box is clicked twice and the buttons are compared with its state after each click. Both
    // directions are tested whatever the initial state, and the box ends as it was found, so the
    // checks after the loop start from the window's initial options.
    for (int pass = 0; pass < 2; ++pass) {
      box->click();
      for (int t : c.terms) {
        EXPECT_EQ(Find(TermLine(t), QStringLiteral("ButPlus"))->isEnabled(), box->isChecked()) << c.box << " " << t;
      }
    }
  }
  // Without the tune shifts the footprint has no amplitude points.
  Find<QCheckBox>(window.get(), QStringLiteral("CheckQxx"))->click();
  EXPECT_TRUE(diagram.points.empty());
  // With the off-momentum fit the path-length coefficients show.
  Find<QCheckBox>(window.get(), QStringLiteral("CheckCr2"))->click();
  ASSERT_TRUE(window->Desk().Chrom().fit.valid);
  EXPECT_FALSE(Find<QLabel>(window.get(), QStringLiteral("laba1L"))->text().isEmpty());
}

TEST_F(ChromaWindowTest, PeriodsAndScalingFields) {
  auto* target = Find<QLineEdit>(TermLine(kTermChromX), QStringLiteral("EdTarg"));
  target->setText(QStringLiteral("1.5"));
  QTest::keyClick(target, Qt::Key_Return);
  auto* periods = Find<QLineEdit>(window.get(), QStringLiteral("edper"));
  periods->setText(QStringLiteral("2"));
  QTest::keyClick(periods, Qt::Key_Return);
  EXPECT_EQ(window->Desk().Chrom().periods, 2);
  // The target is shown for the whole ring: 1.5 for one period becomes 3.00 for two, and 0.00 for
  // none.
  EXPECT_EQ(target->text(), QStringLiteral("3.00"));
  periods->setText(QStringLiteral("0"));
  QTest::keyClick(periods, Qt::Key_Return);
  EXPECT_EQ(target->text(), QStringLiteral("0.00"));
  // A new reference amplitude rescales the weighted values of the amplitude terms.
  const double before = window->Desk().Result().weighted[kTermQxx];
  auto* jx = Find<QLineEdit>(window.get(), QStringLiteral("Ed2Jx"));
  jx->setText(QStringLiteral("60"));
  QTest::keyClick(jx, Qt::Key_Return);
  EXPECT_NEAR(window->Desk().Result().weighted[kTermQxx], 4.0 * before, 1e-9 * std::abs(before));
  // An invalid number leaves the value and says so.
  jx->setText(QStringLiteral("6x"));
  QTest::keyClick(jx, Qt::Key_Return);
  EXPECT_EQ(window->Desk().Scaling().twoJx, 60.0);
  EXPECT_EQ(boxes.Texts(test::FakeMessageBoxes::Kind::kError).back(), QStringLiteral("Invalid numeric format: 6x"));
}

TEST_F(ChromaWindowTest, CancelKeepsTheWindowAndTheFrameLeavesWithoutSettings) {
  FixedAnswer cancel{Answer::kCancel};
  // A second window on the same workspace, because the fixture's own window was built with a
  // confirmation that answers yes. Both report closing through the same counter.
  TChroma other(workspace, boxes, dialogs, cancel, &diagram, [this] { ++diagramClosed; });
  other.Open();
  Find(Find<TCSex>(&other, QStringLiteral("cs_0")), QStringLiteral("Butp"))->click();  // a change to keep
  Find(&other, QStringLiteral("ButEx"))->click();
  EXPECT_TRUE(other.isVisible());
  EXPECT_EQ(diagramClosed, 0);
  // With the exponent now at 2.0, a setting that still reads 1.0 after closing proves that the
  // frame's close stores nothing, unlike Exit. The diagram callback still runs.
  Find(TermLine(kTerm3Qx), QStringLiteral("ButPlus"))->click();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(diagramClosed, 1);
  EXPECT_EQ(workspace.settings.GetSetting("chrom/hw03"), 1.0);
  EXPECT_FALSE(window->Results());
}

// The example ring with 20 more thin sextupole families, so that a run takes long enough for a
// second press of "Start" to find it running.
std::string RingWithTwentyMoreFamilies() {
  std::ifstream in(kExample);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  std::string defs, spots[4];
  for (int i = 1; i <= 20; ++i) {
    const std::string name = "S" + std::to_string(i);
    // The factor i % 3 - 1 cycles through 0, 1 and -1, so S1, S2 and S3 get K = 0, 0.05 and -0.05.
    // The signs alternate and the added families nearly cancel.
    defs += name + " : Sextupole, L = 0, K = " + std::to_string(0.05 * (i % 3 - 1)) + ";\n";
    // Five names go to each of the four spots: S1 to S5 to the first, S16 to S20 to the last. The
    // trailing comma and space let each group be inserted in front of an existing element.
    spots[(i - 1) / 5] += name + ", ";
  }
  // Replacing zero characters inserts the definitions ahead of the monitor's. If the example no
  // longer contains this text, find returns npos and replace throws std::out_of_range, so the
  // literals here and below must match the example file exactly.
  text.replace(text.find("MON  : Monitor;"), 0, defs);
  const std::string half = "HALF : D0, QD1, D1, QF1, D2, MON, CH, CV, D2, B, D4, SD,";
  text.replace(text.find(half), half.size(),
               "HALF : D0, " + spots[0] + "QD1, D1, " + spots[1] + "QF1, D2, " + spots[2] + "MON, CH, CV, D2, B, D4, " +
                   spots[3] + "SD,");
  return text;
}

TEST(ChromaBreak, BreakStopsTheRunWithinOneEvaluation) {
  zan::testing::TempDir tmp;
  Workspace workspace;
  StartWorkspace(workspace, tmp.path());
  const fs::path lattice = tmp.path() / "many.zan";
  std::ofstream(lattice) << RingWithTwentyMoreFamilies();
  ASSERT_TRUE(OpenLatticeFile(workspace, lattice.string()));
  test::FakeFileDialogs dialogs;
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm{Answer::kYes};
  // No diagram and an empty close callback are passed: the window has to work without a tune
  // diagram.
  TChroma window(workspace, boxes, dialogs, confirm, nullptr, {});
  window.Open();
  // The example's SF and SD plus the 20 added families; this confirms that the text insertion took
  // effect.
  ASSERT_EQ(window.Desk().Chrom().families.size(), 22u);
  QSignalSpy finished(&window, &TChroma::OptimizationFinished);
  QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("ButMin"));
  // Break pressed at the first evaluation, synchronised on the run itself rather than on the
  // timing of the two threads.
  window.SetEvaluationHook([&window](long evaluation) {
    if (evaluation == 1) window.Break();
  });
  start->click();
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(window.LastRun().aborted);
  // The hook sets the break during the first evaluation, so a count of 1 shows that the run looked
  // at it before starting a second.
  EXPECT_EQ(window.LastRun().evaluations, 1);
  // The penalty label has a colour of its own for a broken run, other than the #0000ff expected
  // after a completed one.
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("LabPen"))->styleSheet().contains(QStringLiteral("#ff00ff")));
  EXPECT_EQ(start->text(), QStringLiteral("Start"));
  EXPECT_LE(window.LastRun().penalty, 1.0 + 1e-9);  // the best point met, never worse than the start
}

TEST(ChromaMainWindow, SextupolesButtonOpensTheWindowOnAPeriodicLattice) {
  zan::testing::TempDir tmp;
  Workspace workspace;
  StartWorkspace(workspace, tmp.path());
  test::FakeFileDialogs dialogs;
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm{Answer::kYes};
  TMenu menu(workspace, dialogs);
  TChroma chroma(workspace, boxes, dialogs, confirm, nullptr, {});
  // The menu does not create the tool window itself; it calls the function registered here for the
  // button, so the test can hand it a window it already holds.
  menu.SetToolWindowOpener(ToolWindow::kSextupoles, [&chroma] { chroma.Open(); });
  auto* button = menu.findChild<QPushButton*>(QStringLiteral("ButSx"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  menu.OpenLatticeFile(QString::fromStdString(kExample.string()));
  EXPECT_FALSE(button->isEnabled());  // no periodic solution yet
  test::RingChromaticityWithKicks(workspace.lattice);  // an optics run, as the optics window makes
  ASSERT_TRUE(workspace.lattice.flags.periodicFound);
  // The optics run changed the workspace without telling the menu, so the controls are refreshed
  // by hand before the button is checked.
  menu.UpdateMainControls();
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(chroma.isVisible());
  EXPECT_EQ(chroma.findChildren<TCSex*>().size(), 2);
}

// The octupole panel on the shared hmba ring (two octupoles): term selection, dropped singular
// values, one correction step and its undo.
TEST(ChromaOctupoles, SvdPanelCorrectsTheSelectedTermsAndUndoes) {
  const fs::path hmba = fs::path(ZAN_SHARED_DIR) / "lattices" / "hmba.zan";
  if (!fs::exists(hmba)) GTEST_SKIP() << "shared lattices not found: " << hmba;
  zan::testing::TempDir tmp;
  Workspace workspace;
  StartWorkspace(workspace, tmp.path());
  ASSERT_TRUE(OpenLatticeFile(workspace, hmba.string()));
  test::FakeFileDialogs dialogs;
  test::FakeMessageBoxes boxes;
  FixedAnswer confirm{Answer::kYes};
  TChroma window(workspace, boxes, dialogs, confirm, nullptr, {});
  window.Open();
  const SextupoleDesk& desk = window.Desk();
  ASSERT_EQ(desk.Chrom().octupoles.size(), 2u);
  // Octupoles continue the numbering of the sextupole families, both in the cs_ widget names and
  // in desk.Value(), so the second octupole is first + 1.
  const int first = static_cast<int>(desk.Chrom().families.size());  // the first octupole line
  auto* line = window.findChild<TCSex*>(QStringLiteral("cs_%1").arg(first));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Kind(), 1);
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("panOsvd"))->isHidden());
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("EdRangeO"))->isHidden());
  auto* con = window.findChild<QLabel*>(QStringLiteral("labOsvdCon"));
  auto* nw = window.findChild<QLabel*>(QStringLiteral("labOsvdNw"));
  auto* svd = window.findChild<QPushButton*>(QStringLiteral("butOsvdDo"));
  auto* undo = window.findChild<QPushButton*>(QStringLiteral("ButOsvdUndo"));
  EXPECT_EQ(con->text(), QStringLiteral("  Condition  "));
  EXPECT_FALSE(svd->isEnabled());
  window.findChild<QCheckBox*>(QStringLiteral("cocham_2"))->click();  // dQxx
  EXPECT_FALSE(svd->isEnabled());  // one row only
  window.findChild<QCheckBox*>(QStringLiteral("cocham_4"))->click();  // dQyy
  ASSERT_TRUE(svd->isEnabled());
  EXPECT_TRUE(con->text().startsWith(QStringLiteral("Con = ")));
  EXPECT_EQ(nw->text(), QStringLiteral("Nw = 2"));
  window.findChild<QPushButton*>(QStringLiteral("butOsvdNm"))->click();
  EXPECT_EQ(nw->text(), QStringLiteral("Nw = 1"));
  window.findChild<QPushButton*>(QStringLiteral("butOsvdNm"))->click();  // at most n - 1 dropped
  EXPECT_EQ(nw->text(), QStringLiteral("Nw = 1"));

  // The least-squares step on the kept singular value does not raise the weighted residual of
  // the selected terms.
  const auto residual = [&desk] {
    const PenaltyResult& r = desk.Result();
    return r.weighted[kTermQxx] * r.weighted[kTermQxx] + r.weighted[kTermQyy] * r.weighted[kTermQyy];
  };
  const double before = residual();
  const double o0 = desk.Value(first), o1 = desk.Value(first + 1);
  EXPECT_FALSE(undo->isEnabled());
  svd->click();
  EXPECT_NE(desk.Value(first), o0);
  EXPECT_LE(residual(), before * (1.0 + 1e-12));
  ASSERT_TRUE(undo->isEnabled());
  undo->click();
  // Exact, because undo is to bring back the saved strengths and not to subtract the step again.
  // The residual is recomputed from them and therefore gets a tolerance.
  EXPECT_EQ(desk.Value(first), o0);
  EXPECT_EQ(desk.Value(first + 1), o1);
  EXPECT_NEAR(residual(), before, 1e-9 * before);
  // "auto" corrects after every change; the selected term lines are tinted.
  window.findChild<QCheckBox*>(QStringLiteral("chkOsvdAuto"))->click();
  EXPECT_TRUE(desk.Octupoles().automatic);
  EXPECT_NE(desk.Value(first), o0);
  const QImage picture = window.grab().toImage();
  if (const char* out = std::getenv("ZAN_UI_PNG_DIR")) picture.save(QString::fromLocal8Bit(out) + "/tchroma_hmba.png");
}

// With every family locked the optimiser has nothing to move: Start says so and does not run.
TEST_F(ChromaWindowTest, StartWithEveryFamilyLockedSaysSo) {
  for (TCSex* line : window->findChildren<TCSex*>()) {
    if (QCheckBox* lock = line->findChild<QCheckBox*>(QStringLiteral("CheckLock")); lock && lock->isEnabled()) {
      // setChecked emits toggled but not clicked, so the lock has to take effect through the
      // change of state and not through a mouse click alone.
      lock->setChecked(true);
    }
  }
  Find(window.get(), QStringLiteral("ButMin"))->click();
  // Fatal, because back() on an empty list in the next check would be undefined.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("locked"))) << boxes.shown.back().text.toStdString();
  EXPECT_EQ(Find(window.get(), QStringLiteral("ButMin"))->text(), QStringLiteral("Start"));
}

// Extreme values in every numeric field: each shows its whole value or fewer digits, never a cut text.
TEST_F(ChromaWindowTest, NumericFieldsShowWholeValues) { EXPECT_GT(test::SweepNumericFields(*window), 0); }

TEST_F(ChromaWindowTest, OpensInsideTheScreen) {
  test::ExpectInsideScreen(*window);
  SavePicture(window.get(), "chroma_window.png");
}

}  // namespace
}  // namespace zan
