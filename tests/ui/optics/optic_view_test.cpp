// The optics window on the offscreen platform, on the example ring (and on small rings made
// for a case): the first run, the start point, the momentum mode, the tune matrix, writing
// markers, a lattice without periodic solution, the view buttons, the output files against
// zan optics, and the main window's "Optics Design" button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/files/document.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"
#include "optics/parameters/parameter_table.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_file_dialogs.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/numeric_field_sweep.h"
#include "ui/optics/optic_plot_area.h"
#include "ui/optics/optic_start.h"
#include "ui/matching/match_window.h"
#include "ui/optics/optic_view.h"
#include "ui/main/zanmenu.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// ZAN_SOURCE_DIR comes from the build. The tests work on a copy in their own temporary directory,
// because the window writes its output files beside the lattice it has open.
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// Binary mode keeps line ends as they are on disk, so the byte comparison also sees a difference
// in newlines. A file that can't be opened reads as an empty string, so a caller has to check
// separately that it exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh directory, workspace and window, with fakes in place of message boxes,
// file dialogs and the yes/no question. The window works directly on the fixture's workspace:
// tests change the lattice there and then look at what the window shows, or use the window and
// then look at the workspace.
class OpticViewTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWorkspace(workspace, tmp.path()); }

  // Opens the lattice (the example ring unless a text is given) and the window, and answers
  // the start-point dialog with "Done" on its default choice, the periodic solution.
  void OpenWindow(const std::string& text = {}) {
    // The stem "ring" returns in the names of the output files (ring_data.txt, ring_beta.wmf), and
    // later tests build the path again from tmp, so the name can't be changed here alone.
    const fs::path lattice = tmp.path() / "ring.zan";
    if (text.empty()) {
      fs::copy_file(kExample, lattice);
    } else {
      // The stream is a temporary: it is flushed and closed at the end of this statement, before
      // the lattice is read from the file.
      std::ofstream(lattice) << text;
    }
    ASSERT_TRUE(OpenLatticeFile(workspace, lattice.string()));
    window = std::make_unique<Toptic>(workspace, boxes, dialogs, confirm);
    // Open() returns while the start dialog is still up, which is why the test can find the dialog
    // and press its button afterwards. Nothing is computed until that dialog is answered with
    // "Done".
    window->Open();
    Click(StartDialog(), "butdone");
  }

  QWidget* StartDialog() {
    // Found by class, not by object name. The dialog belongs to the window, so this only works
    // after Open() or a click on "butstart" has brought it up.
    QWidget* dialog = window->findChild<Tstartsel*>();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // Looks a widget up by its Qt object name, so those names are a contract between the window and
  // these tests. Without a template argument it looks for a push button. It uses EXPECT, because
  // gtest's ASSERT macros can't be used in a function that returns a value.
  template <typename T = QPushButton>
  T* Find(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void Click(QWidget* parent, const char* name) {
    QPushButton* b = Find(parent, name);
    // click() runs the connected slots before it returns, and does nothing on a disabled button.
    // The events handled afterwards bring layout and painting up to date before the test reads
    // them.
    if (b) b->click();
    QApplication::processEvents();
  }
  QTableWidget* Table() { return Find<QTableWidget>(window.get(), "ParamTable"); }
  // The table's cell of the row with this label, column 2 + c.
  QString Cell(const char* label, int c = 0) {
    QTableWidget* t = Table();
    for (int r = 0; r < t->rowCount(); ++r) {
      // Column 0 holds the label and values start at column 2, so one value column makes a table
      // of 3 columns and three make 5. The text comes back with its padding; callers trim it where
      // the padding doesn't matter.
      if (t->item(r, 0) && t->item(r, 0)->text() == QLatin1String(label)) {
        return t->item(r, 2 + c) ? t->item(r, 2 + c)->text() : QString();
      }
    }
    // A missing row gives a text that no cell holds, so a failed comparison shows the label that
    // was looked for instead of an empty string.
    return QStringLiteral("<no row %1>").arg(QLatin1String(label));
  }
  // Taken from the computed table in full precision. The "TuneX" cell has only five decimals, too
  // few for the tolerances used below.
  std::array<double, 2> Tunes() { return CurrentTunes(window->Session().table); }

  // Members are destroyed in reverse order: the window goes first, while the workspace and the
  // fakes it was given still exist, and the temporary directory goes last.
  zan::testing::TempDir tmp;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  test::FakeFileDialogs dialogs;
  FixedAnswer confirm{Answer::kYes};
  std::unique_ptr<Toptic> window;
};

TEST_F(OpticViewTest, OpeningRunsThePeriodicSolutionAndShowsTheNumbersOfZanOptics) {
  OpenWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("optic"));
  EXPECT_TRUE(workspace.lattice.flags.periodicFound);
  EXPECT_EQ(Table()->item(0, 0)->text(), QStringLiteral("Periodic"));
  EXPECT_EQ(Cell("Periodic"), QStringLiteral("  ok  "));
  EXPECT_EQ(Table()->columnCount(), 3);

  // zan optics prints the same table: label, unit, the value of each column.
  const test::ZanRun run = test::RunZanWords({"optics", (tmp.path() / "ring.zan").string(), "--out",
                                              (tmp.path() / "cli").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  int compared = 0;
  std::istringstream lines(run.out);
  // rfind(..., 0) == 0 is a "starts with" test. Only the lines before "Location" are compared.
  for (std::string line; std::getline(lines, line) && line.rfind("Location", 0) != 0;) {
    std::istringstream words(line);
    std::string label, unit, value;
    words >> label;
    if (label.empty() || label == "Periodic") continue;
    std::string last;
    // The last word of the line is the value, whether or not the row has a unit. This holds
    // because the run has a single value column.
    for (std::string w; words >> w;) last = w;
    EXPECT_EQ(Cell(label.c_str()).trimmed().toStdString(), last) << label;
    ++compared;
  }
  // Without a lower bound the test would also pass if the output had no lines to compare.
  EXPECT_GE(compared, 17);
  // The tunes of the example ring's description.
  EXPECT_NEAR(Tunes()[0], 10.24, 0.02);
  EXPECT_NEAR(Tunes()[1], 7.24, 0.02);
}

TEST_F(OpticViewTest, StartSymmetricChangesTheRun) {
  OpenWindow();
  Click(window.get(), "butstart");
  QWidget* dialog = StartDialog();
  // Clicked directly, because Click() looks for push buttons only. The choice takes effect with
  // "Done".
  Find<QRadioButton>(dialog, "rbsym")->click();
  Click(dialog, "butdone");
  EXPECT_TRUE(window->Session().options.symmetricMode);
  EXPECT_FALSE(window->Session().options.periodicMode);
  EXPECT_EQ(Table()->item(0, 0)->text(), QStringLiteral("Symmetric"));
  EXPECT_EQ(Cell("Symmetric"), QStringLiteral("  ok  "));
  // Two runs so far: the history shows both.
  EXPECT_EQ(window->Session().table.historyCount, 2);
}

TEST_F(OpticViewTest, MomentumModeShowsThreeColumns) {
  OpenWindow();
  Click(window.get(), "butmom");
  QWidget* dialog = window->findChild<QDialog*>(QStringLiteral("TsetMomentum"));
  ASSERT_NE(dialog, nullptr);
  Find<QCheckBox>(dialog, "chkmom")->setChecked(true);
  // Entering 1 gives two further columns, at -1 and +1, beside the first one: three value columns,
  // and with label and unit five in the table.
  Find<QLineEdit>(dialog, "dpp")->setText(QStringLiteral("1"));
  Click(dialog, "butok");
  EXPECT_EQ(window->Session().table.columnCount, 3);
  EXPECT_EQ(Table()->columnCount(), 5);
  EXPECT_EQ(Table()->width(), 310);
  EXPECT_EQ(Cell("dp/p", 1).trimmed(), QStringLiteral("-1.00"));
  EXPECT_EQ(Cell("dp/p", 2).trimmed(), QStringLiteral("1.00"));
}

// Asks for a small shift of both tunes in opposite directions, then takes it back. The set tunes
// are checked in the computed table and TuneX also in the displayed one, so a change of strengths
// without a rerun would fail.
TEST_F(OpticViewTest, TuneMatrixSetsTheAskedTunes) {
  OpenWindow();
  const std::array<double, 2> q0 = Tunes();
  Click(window.get(), "buttune");
  QWidget* dialog = window->findChild<QDialog*>(QStringLiteral("TtuneMatrix"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(window->TuneMatrixResults().valid);
  const double qx = q0[0] + 0.02;
  const double qy = q0[1] - 0.03;
  Find<QLineEdit>(dialog, "edqx")->setText(QString::fromStdString(FormatFixed(qx, 10, 6)));
  Find<QLineEdit>(dialog, "edqy")->setText(QString::fromStdString(FormatFixed(qy, 10, 6)));
  Click(dialog, "butset");
  // The window only sees the six decimals typed into the field, so the expected value is read back
  // from the same text. A tune of 10.2412345678 is typed as 10.241235; comparing with the
  // unrounded number would use up 4e-7 of the 1e-6 allowed.
  EXPECT_NEAR(Tunes()[0], std::stod(FormatFixed(qx, 10, 6)), 1e-6);
  EXPECT_NEAR(Tunes()[1], std::stod(FormatFixed(qy, 10, 6)), 1e-6);
  EXPECT_TRUE(Find(dialog, "butreset")->isEnabled());
  EXPECT_EQ(Cell("TuneX").trimmed().toStdString(), FormatFixed(Tunes()[0], 9, 5));
  Click(dialog, "butreset");
  // The tolerance is a million times tighter than for the asked tunes: reset has to return to the
  // old state, not just come near it.
  EXPECT_NEAR(Tunes()[0], q0[0], 1e-12);
  EXPECT_NEAR(Tunes()[1], q0[1], 1e-12);
}

// One cell is 0.2 + 0.5 + 1.0 + 0.5 + 0.2 + 0.5 + 1.0 + 0.5 = 4.4 m, so the ring is 17.6 m long.
// OM stands at its start and OMB after two cells, at 8.8 m. Tests rely on this order and on the
// length.
constexpr const char* kMarkedRing =
    "Energy = 1.5;\n"
    "D1  : Drift, L = 0.5;\n"
    "QF  : Quadrupole, L = 0.2, K = 1.2;\n"
    "QD  : Quadrupole, L = 0.2, K = -1.2;\n"
    "B   : Bending, L = 1.0, T = 22.5;\n"
    "OM  : OpticsMarker;\n"
    "OMB : OpticsMarker;\n"
    "CELL : QF, D1, B, D1, QD, D1, B, D1;\n"
    "RING : OM, CELL, CELL, OMB, CELL, CELL;\n";

TEST_F(OpticViewTest, OverwriteMarkersWritesTheOpticsAndASavedLatticeReadsBackWithThem) {
  OpenWindow(kMarkedRing);
  Click(window.get(), "butomk");
  QWidget* dialog = window->findChild<QDialog*>(QStringLiteral("TWOMK"));
  ASSERT_NE(dialog, nullptr);
  // The check boxes are numbered from 1 in the order of the markers along the lattice: comk_1 is
  // OM, comk_2 is OMB. They start ticked, so only the marker to be left alone needs a click.
  Find<QCheckBox>(dialog, "comk_1")->setChecked(false);  // OM stays as it was
  EXPECT_TRUE(Find<QCheckBox>(dialog, "comk_2")->isChecked());
  Click(dialog, "butok");
  // Closed before saving: the values must have reached the workspace, not just the window. The
  // session's table can still be read after closing and serves as the reference below.
  Click(window.get(), "butexit");
  EXPECT_FALSE(window->isVisible());

  const LatticeModel& model = workspace.lattice;
  const fs::path saved = tmp.path() / "saved.zan";
  std::ofstream(saved, std::ios::binary) << GenerateLatticeText(model, LatticeFormat::kZan);
  LatticeModel back;
  MessageLog log;
  ASSERT_TRUE(ReadLatticeFile(saved, back, log));
  // A position counts from 1 along the lattice, and the same number indexes the rows of the table,
  // where row 0 is the start. So markers[1] finds OMB's computed row as well as its lattice entry,
  // which in turn gives the index of the element.
  const std::vector<int> markers = OpticsMarkerPositions(back);
  ASSERT_EQ(markers.size(), 2u);
  const OpticsRow& row = window->Session().table.columns[0][static_cast<size_t>(markers[1])];
  const MarkerOptics& omb = back.latticeElements[static_cast<size_t>(back.lattice[static_cast<size_t>(markers[1])].element)].markerOptics;
  EXPECT_NEAR(omb.betax, row[kRowBetaX], 1e-6);  // written with 6 decimals
  EXPECT_NEAR(omb.alphax, row[kRowAlphaX], 1e-6);
  EXPECT_NEAR(omb.betay, row[kRowBetaY], 1e-6);
  EXPECT_NEAR(omb.etax, row[kRowEtaX], 1e-6);
  // Makes sure that there is real dispersion at the marker. Otherwise the comparison above could
  // pass with zero on both sides.
  EXPECT_GT(omb.etax, 0.01);
  const MarkerOptics& om = back.latticeElements[static_cast<size_t>(back.lattice[static_cast<size_t>(markers[0])].element)].markerOptics;
  EXPECT_EQ(om.betax, 1.0);  // unticked: the defaults of a new marker
}

// The quadrupoles are far too strong for their spacing. As thin lenses they have f = 1 / (9.0 *
// 0.2) = 0.556 m, and with 2 m between them cos(mu) = 1 - 2^2 / (2 * 0.556^2), about -5.5. A
// periodic solution needs a value between -1 and 1.
TEST_F(OpticViewTest, WithoutPeriodicSolutionShowsFailedAndKeepsWorking) {
  OpenWindow(
      "Energy = 1.5;\nD1 : Drift, L = 2.0;\nQF : Quadrupole, L = 0.2, K = 9.0;\n"
      "QD : Quadrupole, L = 0.2, K = -9.0;\nCELL : QF, D1, QD, D1;\n");
  EXPECT_FALSE(workspace.lattice.flags.periodicFound);
  EXPECT_EQ(Cell("Periodic"), QStringLiteral("FAILED"));
  EXPECT_EQ(boxes.beeps, 1);
  // The window goes on: view buttons, a start from the initial values, the envelope dialog.
  Click(window.get(), "butvzi");
  Click(window.get(), "butvsr");
  Click(window.get(), "butstart");
  QWidget* dialog = StartDialog();
  Find<QRadioButton>(dialog, "rbini")->click();
  Click(dialog, "butdone");
  EXPECT_EQ(window->Session().options.startChoice, kStartInitial);
  // 0.2 + 2.0 + 0.2 + 2.0 m. The row is filled because a start from given values needs no periodic
  // solution.
  EXPECT_EQ(Cell("Length").trimmed(), QStringLiteral("4.400"));
  EXPECT_FALSE(window->findChild<OpticPlotArea*>()->Picture().isNull());
}

TEST_F(OpticViewTest, ZoomTwiceAndShiftRightPlotTheRangeOfTheFormulas) {
  OpenWindow();
  Click(window.get(), "butvzi");
  Click(window.get(), "butvzi");
  Click(window.get(), "butvsr");
  // The circumference of the example ring. Each zoom keeps the centre and multiplies the width by
  // 0.7: w = 0.49 * 190.8 = 93.492 m. The shift moves the centre by a third of that, from 95.4 to
  // 126.564 m, so the view runs from 79.818 to 173.31 m. That is still inside the ring, so the end
  // of the lattice doesn't limit the shift.
  const double c = 190.8;
  const double w = 0.7 * 0.7 * c;
  const double sMin = c / 2 + w / 3 - w / 2;
  const OpticsPlotGeometry& g = window->Geometry();
  EXPECT_NEAR(g.curves.xmin, sMin, 1e-9);
  // Pixels divided by pixels per metre: the length that the curve area really shows, which has to
  // agree with the range kept in the view.
  EXPECT_NEAR((g.curveArea.right - g.curveArea.left) / g.curves.sx, w, 1e-9 * c);
  EXPECT_NEAR(window->View().Max(), sMin + w, 1e-9);
}

TEST_F(OpticViewTest, OutputButtonsWriteTheFilesOfZanOpticsByteForByte) {
  OpenWindow();
  // Zoomed first, so that the files cover a part of the ring and the range has to be respected.
  Click(window.get(), "butvzi");
  Click(window.get(), "buttxt");
  Click(window.get(), "butgp");
  const OpticsView& v = window->View();
  // The step between points in the window's files follows from its size: metres shown per pixel of
  // plot width. The command line has no window, so it gets the step as --resolution.
  const double ds = v.Width() / window->findChild<QWidget*>(QStringLiteral("plotarea"))->width();
  // Range and step are passed with 17 significant digits, enough to give back exactly the same
  // double. With fewer digits the points could shift slightly and the files would no longer agree
  // byte for byte.
  const test::ZanRun run = test::RunZanWords(
      {"optics", (tmp.path() / "ring.zan").string(), "--out", (tmp.path() / "cli").string(), "--range",
       FormatGeneral(v.Min(), 17) + ":" + FormatGeneral(v.Max(), 17), "--resolution", FormatGeneral(ds, 17)});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* suffix : {"_data.txt", "_data.html", "_beta.txt", "_mag.txt", "_mcod.out", "_beta.out", "_beta.gp"}) {
    const fs::path mine = tmp.path() / (std::string("ring") + suffix);
    const fs::path theirs = tmp.path() / "cli" / (std::string("ring") + suffix);
    // Must come before the comparison, since ReadAll returns an empty string for a missing file.
    ASSERT_TRUE(fs::exists(mine)) << mine;
    EXPECT_EQ(ReadAll(mine), ReadAll(theirs)) << suffix;
  }
  // One message for each of the two buttons, however many files it wrote.
  EXPECT_EQ(boxes.Texts(test::FakeMessageBoxes::Kind::kInformation).size(), 2u);
}

TEST_F(OpticViewTest, PlotButtonSavesTheMetafileAndPrintMakesAPage) {
  OpenWindow();
  Click(window.get(), "butplot");
  const fs::path wmf = tmp.path() / "ring_beta.wmf";
  EXPECT_TRUE(fs::exists(wmf));
  EXPECT_TRUE(fs::exists(tmp.path() / "ring_beta.svg"));
  EXPECT_TRUE(fs::exists(tmp.path() / "ring_beta.png"));
  // One click writes three pictures, but there is a single message and it names only the metafile.
  const std::vector<QString> info = boxes.Texts(test::FakeMessageBoxes::Kind::kInformation);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0], QString::fromStdString("Picture saved to Metafile " + wmf.string()));

  // Set before the click, because the fake answers the printer setup during it and has to know by
  // then which file the page goes to.
  boxes.pdfFile = QString::fromStdString((tmp.path() / "page.pdf").string());
  Click(window.get(), "butprint");
  EXPECT_EQ(boxes.printerSetUps, 1);
  // file_size throws if the file is missing, which gtest reports as a failure. The bound only
  // tells that a page was written, not what is on it.
  EXPECT_GT(fs::file_size(tmp.path() / "page.pdf"), 1000u);
}

TEST_F(OpticViewTest, MouseSelectsTheLocationAndAsksForTheElementEditor) {
  OpenWindow();
  QWidget* area = window->findChild<QWidget*>(QStringLiteral("plotarea"));
  const OpticsPlotGeometry& g = window->Geometry();
  // A right click at the end of a position selects it: the first position from 5 on whose
  // neighbours end at least 4 pixels away, so that the pixel grid cannot decide.
  const std::vector<OpticsRow>& rows = window->Session().table.columns[0];
  // The search has no end test of its own: it relies on the example ring having such a position,
  // in a window of the size it opens with.
  size_t p = 5;
  while (g.curves.ToPixelX(rows[p][kRowS]) - g.curves.ToPixelX(rows[p - 1][kRowS]) < 4 ||
         g.curves.ToPixelX(rows[p + 1][kRowS]) - g.curves.ToPixelX(rows[p][kRowS]) < 4) {
    ++p;
  }
  QTest::mouseClick(area, Qt::RightButton, {}, QPoint(g.curves.ToPixelX(rows[p][kRowS]), g.curveArea.top + 20));
  EXPECT_EQ(window->SelectedPosition(), static_cast<int>(p));
  EXPECT_EQ(Cell("Location").trimmed().toStdString(), workspace.lattice.lattice[p].name);
  // Left of everything: the start.
  QTest::mouseClick(area, Qt::RightButton, {}, QPoint(1, g.curveArea.top + 20));
  EXPECT_EQ(Cell("Location").trimmed(), QStringLiteral("START"));

  // A double click on the strip over a quadrupole.
  int asked = -1;
  QObject::connect(window.get(), &Toptic::ElementEditRequested, [&asked](int e) { asked = e; });
  const LatticeModel& m = workspace.lattice;
  int quad = 1;
  while (m.latticeElements[static_cast<size_t>(m.lattice[static_cast<size_t>(quad)].element)].kind != kQuadrupole) ++quad;
  // The table gives s at the end of a position, so half the element's length is taken off to reach
  // its middle.
  const double middle = window->Session().table.columns[0][static_cast<size_t>(quad)][kRowS] -
                        0.5 * m.latticeElements[static_cast<size_t>(m.lattice[static_cast<size_t>(quad)].element)].length;
  const QPoint onStrip(g.curves.ToPixelX(middle), g.stripMiddle);
  QTest::mouseMove(area, onStrip);
  EXPECT_EQ(Find<QLabel>(window.get(), "labstrip")->text().toStdString(), m.lattice[static_cast<size_t>(quad)].name);
  QTest::mouseDClick(area, Qt::LeftButton, {}, onStrip);
  // The signal carries the index of the element, not the position in the lattice: the same element
  // can stand at several positions.
  EXPECT_EQ(asked, m.lattice[static_cast<size_t>(quad)].element);
}

// Texts that belong to what was shown before: the s axis after an element was given another
// length, and the name under the plot after the window was opened again.
TEST_F(OpticViewTest, StaleTextsFollowTheLattice) {
  OpenWindow();
  LatticeModel& m = workspace.lattice;
  const double before = window->View().Max();
  size_t drift = 0;
  while (m.latticeElements[drift].kind != kDrift) ++drift;
  // Positions refer to elements by index, so every place where this drift stands becomes shorter
  // at once.
  m.latticeElements[drift].length *= 0.5;
  // The lattice was changed behind the window's back, so it has to be told. The view then ends at
  // the new, shorter length.
  window->LatticeValuesChanged();
  EXPECT_NEAR(window->View().Max(), LatticeLength(m), 1e-9);
  EXPECT_LT(window->View().Max(), before);

  QWidget* area = window->findChild<QWidget*>(QStringLiteral("plotarea"));
  const OpticsPlotGeometry& g = window->Geometry();
  int quad = 1;
  while (m.latticeElements[static_cast<size_t>(m.lattice[static_cast<size_t>(quad)].element)].kind != kQuadrupole) ++quad;
  const double middle = window->Session().table.columns[0][static_cast<size_t>(quad)][kRowS] -
                        0.5 * m.latticeElements[static_cast<size_t>(m.lattice[static_cast<size_t>(quad)].element)].length;
  QTest::mouseMove(area, QPoint(g.curves.ToPixelX(middle), g.stripMiddle));
  // The name has to be there first, or the check for an empty label at the end would prove
  // nothing.
  ASSERT_FALSE(Find<QLabel>(window.get(), "labstrip")->text().isEmpty());
  window->close();
  window->Open();
  Click(StartDialog(), "butdone");
  EXPECT_TRUE(Find<QLabel>(window.get(), "labstrip")->text().isEmpty());
}

// Where nothing can be done the window says so: the start dialog cancelled leaves a hint over
// the empty plot, "write OMK" without optics markers says there are none, and the tune
// matrix names what its rows hold.
TEST_F(OpticViewTest, SaysWhyNothingHappened) {
  // OpenWindow() isn't used here because it answers the start dialog with "Done", and this test
  // needs it cancelled.
  fs::copy_file(kExample, tmp.path() / "ring.zan");
  ASSERT_TRUE(OpenLatticeFile(workspace, (tmp.path() / "ring.zan").string()));
  window = std::make_unique<Toptic>(workspace, boxes, dialogs, confirm);
  window->Open();
  Click(StartDialog(), "butcancel");
  QLabel* hint = Find<QLabel>(window.get(), "labhint");
  // isVisibleTo asks whether the label itself is shown within the window, regardless of whether
  // the window is on the screen.
  EXPECT_TRUE(hint->isVisibleTo(window.get()));
  EXPECT_TRUE(hint->text().contains(QStringLiteral("\"Start\"")));
  Click(window.get(), "butstart");
  Click(StartDialog(), "butdone");
  EXPECT_FALSE(hint->isVisibleTo(window.get()));

  Click(window.get(), "butomk");
  EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("TWOMK")), nullptr);
  // An ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("no optics markers")));

  Click(window.get(), "buttune");
  QWidget* matrix = window->findChild<QDialog*>(QStringLiteral("TtuneMatrix"));
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(Find<QLabel>(matrix, "labperqx")->text(), QStringLiteral("per dQx"));
  EXPECT_EQ(Find<QLabel>(matrix, "labperqy")->text(), QStringLiteral("per dQy"));
}

// Closed and opened again, the window is where it was: its client rectangle is stored, the one
// setGeometry puts back (a frame position would move it by the title bar each time).
TEST_F(OpticViewTest, GeometryUnchangedAfterCloseAndReopen) {
  OpenWindow();
  const QRect available = window->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(window->geometry())) << "opens inside the available screen area";
  // Made a little smaller, so that the rectangle differs from the one the window chose by itself.
  // A window that forgot its geometry and used its default again would otherwise pass.
  window->setGeometry(window->geometry().adjusted(0, 0, -20, -10));
  const QRect before = window->geometry();
  for (int round = 0; round < 3; ++round) {
    Click(window.get(), "butexit");
    window->Open();
    Click(StartDialog(), "butdone");
    EXPECT_EQ(window->geometry(), before) << "round " << round;
  }
}

TEST_F(OpticViewTest, ExitWithoutSavingRestoresTheVariablesAndStoresTheSettings) {
  // Answers the question at exit with "No", while the fixture's default is "Yes".
  confirm = FixedAnswer(Answer::kNo);
  OpenWindow();
  const int v = VariableIndex(workspace.lattice, "KQF1");
  ASSERT_GE(v, 0);
  const double before = workspace.lattice.variables[static_cast<size_t>(v)].value;
  workspace.lattice.variables[static_cast<size_t>(v)].value = before + 0.1;
  workspace.lattice.latticeElements[static_cast<size_t>(ElementIndex(workspace.lattice.latticeElements, "QD2"))].quad.k -= 0.1;
  Click(window.get(), "butmom");
  QWidget* momentum = window->findChild<QDialog*>(QStringLiteral("TsetMomentum"));
  ASSERT_NE(momentum, nullptr);
  // The value is changed without ticking the momentum mode: it has to be stored as a setting all
  // the same.
  Find<QLineEdit>(momentum, "dpp")->setText(QStringLiteral("2.5"));
  Click(momentum, "butok");
  Click(window.get(), "butexit");
  EXPECT_EQ(confirm.asked, 1);
  EXPECT_FALSE(window->isVisible());
  // Compared exactly: the old value must be put back. Taking 0.1 off again could leave a rounding
  // error.
  EXPECT_EQ(workspace.lattice.variables[static_cast<size_t>(v)].value, before);
  EXPECT_DOUBLE_EQ(workspace.settings.GetSetting("optic/dpmult"), 2.5);
  EXPECT_EQ(workspace.settings.GetSetting("optic/width"), window->width());
}

// "Matching" opens the matching window over the optics window; when a matching hands back, the
// window reruns with the new strengths (variables defined through them re-evaluated first).
TEST_F(OpticViewTest, MatchingOpensTheMatchingWindowAndItsResultIsShown) {
  OpenWindow();
  Click(window.get(), "butmatch");
  QWidget* match = window->findChild<TMatch*>(QStringLiteral("TMatch"));
  ASSERT_NE(match, nullptr);
  EXPECT_TRUE(match->isVisible());
  Click(window.get(), "butmatch");  // a second click raises the same window
  EXPECT_EQ(window->findChildren<TMatch*>().size(), 1);

  const std::array<double, 2> before = Tunes();
  const int v = VariableIndex(workspace.lattice, "KQF1");
  ASSERT_GE(v, 0);
  workspace.lattice.variables[static_cast<size_t>(v)].value += 0.02;  // as a variable knob does
  // The call names a changed variable as 1000 plus its index.
  window->MatchRedraw(0, {1000 + v});
  // The rerun after a matching leaves one entry in the history, whereas a new start adds a second
  // one, as the test with the symmetric start shows.
  EXPECT_EQ(window->Session().table.historyCount, 1);
  // The tune only moves if the quadrupole strengths defined through KQF1 are evaluated again
  // before the run.
  EXPECT_GT(std::abs(Tunes()[0] - before[0]), 1e-3);
  EXPECT_TRUE(workspace.lattice.flags.periodicFound);
}

TEST_F(OpticViewTest, ImportQSetsTheQuadrupolesOfTheFileAndReruns) {
  // Folder and file, beside the lattice and named after it, exist before the window opens. In this
  // state the import button has to be shown.
  fs::create_directories(tmp.path() / "ring_mogares");
  const fs::path file = tmp.path() / "ring_mogares" / "best.txt";
  // The k2 line stands after the k1 line of the same magnet on purpose: if it were taken for the
  // quadrupole strength, 99 would replace 2.45.
  std::ofstream(file) << "QF1[k1]=2.45\nQF1[k2]=99\nQD2[k1]=-2.61\n";
  OpenWindow();
  QPushButton* import = Find(window.get(), "butimpq");
  ASSERT_NE(import, nullptr);
  EXPECT_FALSE(import->isHidden());
  const QString tuneBefore = Cell("TuneX");
  // Queued before the click, since the file dialog is asked while the click is being handled.
  dialogs.answers.push_back(QString::fromStdString(file.string()));
  import->click();
  const LatticeModel& m = workspace.lattice;
  EXPECT_EQ(m.latticeElements[static_cast<size_t>(ElementIndex(m.latticeElements, "QF1"))].quad.k, 2.45);
  EXPECT_EQ(m.latticeElements[static_cast<size_t>(ElementIndex(m.latticeElements, "QD2"))].quad.k, -2.61);
  EXPECT_NE(Cell("TuneX"), tuneBefore);
}

TEST_F(OpticViewTest, StartFromAnOpticsMarkerAndItsValues) {
  OpenWindow(kMarkedRing);
  Click(window.get(), "butstart");
  QWidget* dialog = StartDialog();
  QRadioButton* marker = Find<QRadioButton>(dialog, "romk_2");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->text(), QStringLiteral("Optics marker OMB"));
  marker->click();
  Find<QLineEdit>(dialog, "edval_0")->setText(QStringLiteral("abc"));
  // "Apply" leaves the dialog open, so after the error the same field can be corrected and the
  // choice of marker still stands.
  Click(dialog, "butapply");
  EXPECT_EQ(boxes.Texts(test::FakeMessageBoxes::Kind::kError).back(), QStringLiteral("Invalid numeric format: abc"));
  EXPECT_EQ(window->Session().options.startChoice, kStartPeriodic);  // nothing changed
  Find<QLineEdit>(dialog, "edval_0")->setText(QStringLiteral("7.5"));
  Click(dialog, "butdone");
  const int p = OpticsMarkerPositions(workspace.lattice)[1];
  // The choices for markers are numbered on from kStartFinal, so the second marker is kStartFinal
  // + 2.
  EXPECT_EQ(window->Session().options.startChoice, kStartFinal + 2);
  EXPECT_EQ(window->Session().startPosition, p);
  // The entered value holds at the marker itself, not at the beginning of the lattice, so it is
  // looked up in the marker's row.
  EXPECT_NEAR(window->Session().table.columns[0][static_cast<size_t>(p)][kRowBetaX], 7.5, 1e-12);
}

// The start values: every field shows its whole value or fewer digits, and a value shown
// shortened in a narrow field is stored whole when the dialog is left without touching it.
TEST_F(OpticViewTest, StartValuesShowWholeValuesAndKeepTheirDigits) {
  OpenWindow();
  // A reference into the workspace: the value set here is what the dialog shows, and the last line
  // of the test reads what the dialog stored.
  TwissValues& initial = workspace.lattice.glob.initialOptics.initial;
  initial.betax = 12345.678901;
  Click(window.get(), "butstart");
  QWidget* dialog = StartDialog();
  Find<QRadioButton>(dialog, "rbini")->click();
  // The sweep returns how many checks it made: six fields, each with every extreme value. A field
  // it missed would lower the count.
  EXPECT_EQ(test::SweepNumericFields(*dialog), 6 * static_cast<int>(std::size(test::kExtremeValues)));
  // The sweep left its last value in the fields: choose again to show the lattice's values.
  QLineEdit* betax = Find<QLineEdit>(dialog, "edval_0");
  betax->setFixedWidth(60);
  Find<QRadioButton>(dialog, "rbfin")->click();
  Find<QRadioButton>(dialog, "rbini")->click();
  QApplication::processEvents();
  EXPECT_NE(betax->text(), QStringLiteral("12345.678901"));
  // The shortened text must still be the same number to the digits it shows, not one cut off at
  // the edge of the field.
  EXPECT_TRUE(test::ReadsBackAs(betax->text(), 12345.678901)) << betax->text().toStdString();
  Click(dialog, "butdone");
  EXPECT_EQ(initial.betax, 12345.678901);
}

TEST_F(OpticViewTest, ScaleButtonsFixTheScaleAndTheSecondCurveChangesOnlyTheRightAxis) {
  OpenWindow();
  // A copy, not a reference as in other tests, because the geometry changes with each button and
  // the old numbers are needed to the end.
  const OpticsPlotGeometry before = window->Geometry();
  Click(window.get(), "butbup");
  EXPECT_EQ(Find(window.get(), "butauto")->text(), QStringLiteral("fixed"));
  // One click lowers the top of the beta axis to 0.7 of its value, so the curves are drawn larger.
  EXPECT_NEAR(window->Geometry().betaTop, 0.7 * before.betaTop, 1e-12 * before.betaTop);
  const double fixedTop = window->Geometry().betaTop;
  Click(window.get(), "butdisp");
  EXPECT_EQ(Find(window.get(), "butdisp")->text(), QStringLiteral("Orb"));
  EXPECT_EQ(window->Geometry().betaTop, fixedTop);
  EXPECT_NE(window->Geometry().rightHi, before.rightHi);  // the orbit scale in mm
  Click(window.get(), "butauto");
  // Exactly equal although the second curve is still the orbit: the automatic beta scale doesn't
  // depend on which second curve is shown.
  EXPECT_EQ(window->Geometry().betaTop, before.betaTop);
}

TEST_F(OpticViewTest, AnotherLatticeWhileTheWindowIsOpenStartsItAfresh) {
  OpenWindow();
  Click(window.get(), "butvzi");
  const fs::path other = tmp.path() / "other.zan";
  std::ofstream(other) << kMarkedRing;
  // The workspace gets the new lattice without a word to the window, which has to notice it at its
  // next redraw and drop the old results.
  ASSERT_TRUE(OpenLatticeFile(workspace, other.string()));
  Click(window.get(), "butvsr");  // redraws on the new lattice: nothing computed yet
  // One row for each position and one more, row 0, for the start.
  EXPECT_EQ(window->Session().table.columns[0].size(), static_cast<size_t>(workspace.lattice.LatticeCount() + 1));
  EXPECT_EQ(Table()->rowCount(), 0);
  Click(window.get(), "butstart");
  Click(StartDialog(), "butdone");
  EXPECT_EQ(Cell("Periodic"), QStringLiteral("  ok  "));
  EXPECT_EQ(Cell("Length").trimmed(), QStringLiteral("17.600"));  // four cells of 4.4 m
}

// Pictures of the window as a user sees it (saved when ZAN_SCREENSHOT_DIR names a directory):
// beta mode, envelope mode, momentum mode and the start-point dialog.
TEST_F(OpticViewTest, ScreenshotsOfTheWindowAndItsModes) {
  OpenWindow();
  window->resize(1200, 800);
  QApplication::processEvents();
  const QString target = qEnvironmentVariable("ZAN_SCREENSHOT_DIR");
  // The picture is taken and checked in each run; only saving it depends on the environment
  // variable.
  auto grab = [&](QWidget* w, const char* name) {
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (!target.isEmpty()) {
      EXPECT_TRUE(picture.save(target + QStringLiteral("/") + QLatin1String(name)));
    }
    return picture;
  };
  EXPECT_EQ(grab(window.get(), "optic_window.png").width(), 1200);

  Click(window.get(), "butstart");
  grab(StartDialog(), "optic_start.png");
  // Cancelling keeps the solution computed before, so the pictures that follow still show curves.
  Click(StartDialog(), "butcancel");

  Click(window.get(), "butenv");
  QWidget* envelope = window->findChild<QDialog*>(QStringLiteral("TsetEnvel"));
  ASSERT_NE(envelope, nullptr);
  Find<QCheckBox>(envelope, "chkenv")->setChecked(true);
  EXPECT_TRUE(Find<QLineEdit>(envelope, "edrat")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(envelope, "edemix")->isEnabled());
  grab(envelope, "optic_envelope_dialog.png");
  Click(envelope, "butgo");
  grab(window.get(), "optic_envelope.png");

  Click(window.get(), "butenv");
  // Looked up again after the dialog was reopened; the pointer from the first time may no longer
  // be valid.
  envelope = window->findChild<QDialog*>(QStringLiteral("TsetEnvel"));
  ASSERT_NE(envelope, nullptr);
  // The envelope mode is switched off again, so that the next picture shows the momentum mode
  // alone.
  Find<QCheckBox>(envelope, "chkenv")->setChecked(false);
  Click(envelope, "butgo");
  Click(window.get(), "butmom");
  QWidget* momentum = window->findChild<QDialog*>(QStringLiteral("TsetMomentum"));
  ASSERT_NE(momentum, nullptr);
  Find<QCheckBox>(momentum, "chkmom")->setChecked(true);
  Click(momentum, "butok");
  grab(window.get(), "optic_momentum.png");
}

TEST_F(OpticViewTest, OpticsDesignButtonOfTheMainWindowOpensIt) {
  fs::copy_file(kExample, tmp.path() / "ring.zan");
  TMenu menu(workspace, dialogs);
  window = std::make_unique<Toptic>(workspace, boxes, dialogs, confirm);
  // The main window knows only this callback, not the optics window itself. It is set before the
  // button is clicked.
  menu.SetToolWindowOpener(ToolWindow::kOptics, [this] { window->Open(); });
  menu.OpenLatticeFile(QString::fromStdString((tmp.path() / "ring.zan").string()));
  QPushButton* button = menu.findChild<QPushButton*>(QStringLiteral("ButOp"));
  ASSERT_NE(button, nullptr);
  // The lattice was opened through the menu, and with a lattice loaded the button has to be
  // enabled.
  EXPECT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(window->isVisible());
  // The button leads to the same first step as a direct Open(): the window with the start dialog.
  EXPECT_NE(window->findChild<Tstartsel*>(), nullptr);
}

}  // namespace
}  // namespace zan
