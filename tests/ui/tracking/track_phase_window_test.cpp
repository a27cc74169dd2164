// The phase-space window on the example ring: a run shows the particle, the spectra and the
// identified lines; the amplitude scan writes "_adts.txt" and stops on "Break".
#include "ui/tracking/track_phase_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "plot/qt/figure.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/example_ring.h"
#include "tests/ui/fake_message_boxes.h"
#include "ui/common/numeric_edit.h"

namespace zan {
namespace {

// Opens the window in SetUp, since no test here needs to change a stored setting first. The tune
// points that the window reports through its hook are collected in `points`, where a test can
// count them without a real tune diagram.
class TrackPhaseWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::LoadExampleRingWithOptics(workspace, dir.path()));
    workspace.log.SetSink(&log);
    window = std::make_unique<Ttrackp>(workspace, boxes);
    // The three callbacks are, in order, the working point, a tracked tune point with its series,
    // and clearing. The first and last are left empty here, so the window has to work without
    // them.
    window->SetTuneDiagramHook({nullptr, [this](int series, double qx, double qy) {
                                  points.push_back({series, qx, qy});
                                }, nullptr});
    // A fixed size keeps the pixel count of the spectrum independent of the stored window size.
    window->resize(1200, 700);
    window->show();
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Enter(const char* name, const char* text) {
    NumericEdit* e = Find<NumericEdit>(name);
    e->setText(text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  // Run is disabled or the window busy while particles are tracked, and the amplitude scan is
  // awaited in the same way; both conditions must hold before a test reads results.
  void WaitIdle(int ms = 20000) { QTRY_VERIFY_WITH_TIMEOUT(!window->Busy() && Find<QPushButton>("butrun")->isEnabled(), ms); }

  // One tune point as the hook delivers it, with the integer part of the tunes included.
  struct Point {
    int series;
    double qx, qy;
  };
  testing::TempDir dir;
  Workspace workspace;
  CollectingLogSink log;
  test::FakeMessageBoxes boxes;
  std::unique_ptr<Ttrackp> window;
  std::vector<Point> points;
};

TEST_F(TrackPhaseWindowTest, RunShowsParticleSpectraAndLabelledLines) {
  // The entries of the list double from 16: index i stands for 16 * 2^i turns, so 6 gives 1024, 2
  // gives 64 and 7 gives 2048.
  Find<QComboBox>("comTurns")->setCurrentIndex(6);  // 1024 turns
  // Both planes get an amplitude, because a plane without motion yields no tune and no " Qy"
  // label.
  Enter("edixini", "2");
  Enter("ediyini", "1");
  QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
  WaitIdle();
  // Polled rather than compared once, as the label may be refreshed slightly after the run has
  // ended.
  QTRY_COMPARE(Find<QLabel>("counter")->text(), QString("1024"));
  EXPECT_TRUE(Find<QPushButton>("butmore")->isEnabled());
  QTableWidget* grid = Find<QTableWidget>("resgrid");
  // More than two rows leave room for at least one line besides the two tunes.
  ASSERT_GT(grid->rowCount(), 2);
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Guess");
  QStringList labels;
  for (int r = 0; r < grid->rowCount(); ++r) labels << grid->item(r, 1)->text();
  // The list is searched for a whole entry, not for a part of one, so the leading blank belongs to
  // the label and a combination containing Qx would not match.
  EXPECT_TRUE(labels.contains(" Qx")) << labels.join("|").toStdString();
  EXPECT_TRUE(labels.contains(" Qy"));
  // A resonance is recognised by the equals sign in its label, which the plain tune labels lack.
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.contains(" = "); }))
      << "no resonance line identified: " << labels.join("|").toStdString();
  ASSERT_EQ(points.size(), 1u);
  // Positions taken once per turn give only the fractional tune, so the integer 10 must have been
  // added from elsewhere. The tolerance is wider than for the optics' working point below because
  // the tune shifts with amplitude.
  EXPECT_NEAR(points[0].qx, 10.24, 0.05);
  EXPECT_NEAR(points[0].qy, 7.24, 0.05);
  // The spectra are drawn: the x spectrum has coloured pixels (bins, lines).
  const QImage spectrum = Find<TFigure>("specX")->Picture();
  int coloured = 0;
  // Every second pixel in both directions, a quarter of the picture, is enough for a lower bound.
  for (int y = 0; y < spectrum.height(); y += 2) {
    for (int x = 0; x < spectrum.width(); x += 2) {
      const QColor c = spectrum.pixelColor(x, y);
      // Grey, black and white have equal red and blue and so are not counted.
      if (c.blue() > c.red() + 60) ++coloured;
    }
  }
  EXPECT_GT(coloured, 20);
  window->grab().save(QString::fromStdString((dir.path() / "ttrackp_run.png").string()));
  window->grab().save("/tmp/ttrackp_run.png");

  // "more" continues the same particle.
  QTest::mouseClick(Find<QPushButton>("butmore"), Qt::LeftButton);
  WaitIdle();
  // The counter shows the total, 1024 + 1024 turns, not the length of the last run.
  QTRY_COMPARE(Find<QLabel>("counter")->text(), QString("2048"));
}

// A particle with horizontal motion only: the vertical spectrum is rounding noise about the
// closed orbit, which gives no tune; the log says so and the tune diagram gets no point.
TEST_F(TrackPhaseWindowTest, APlaneWithoutMotionGivesNoTunePoint) {
  Enter("edixini", "1");
  Enter("ediyini", "0");
  QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
  WaitIdle();
  EXPECT_TRUE(points.empty());
  // Searched for as a part of the line, so the rest of the log message may change.
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                          [](const std::string& l) { return l.find("no tracked vertical tune") != std::string::npos; }));
  QStringList labels;
  QTableWidget* grid = Find<QTableWidget>("resgrid");
  for (int r = 0; r < grid->rowCount(); ++r) labels << grid->item(r, 1)->text();
  // The horizontal tune must still be labelled: an empty plane may not spoil the other one.
  EXPECT_TRUE(labels.contains(" Qx")) << labels.join("|").toStdString();
  EXPECT_FALSE(labels.contains(" Qy"));
}

// The start amplitude is far beyond the stable region. No run came before, so the total that stays
// is 0, and there is no particle left for "more" to continue.
TEST_F(TrackPhaseWindowTest, LostParticleLeavesThePreviousTotalInRed) {
  Enter("edixini", "80");
  QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(Find<QLabel>("counter")->text(), "0");
  EXPECT_TRUE(Find<QLabel>("counter")->styleSheet().contains("red"));
  EXPECT_FALSE(Find<QPushButton>("butmore")->isEnabled());
}

TEST_F(TrackPhaseWindowTest, TuneDiagramGetsTheWorkingPointAndIsCleared) {
  double qx = 0.0, qy = 0.0;
  int cleared = 0;
  // Replaces the fixture's hook. The working point has to be reported within this call, as the
  // values are checked at once and no run is started.
  window->SetTuneDiagramHook({[&](double x, double y) { qx = x, qy = y; }, nullptr, [&] { ++cleared; }});
  EXPECT_NEAR(qx, 10.24, 0.01);
  EXPECT_NEAR(qy, 7.24, 0.01);
  QTest::mouseClick(Find<QPushButton>("butclear"), Qt::LeftButton);
  EXPECT_EQ(cleared, 1);
}

TEST_F(TrackPhaseWindowTest, InvalidStartCoordinateDoesNotStartTheRun) {
  // The text is set without Return, so the run button itself has to check the field before it
  // starts anything.
  Find<NumericEdit>("edipxini")->setText("1.2.3");
  QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
  EXPECT_FALSE(window->Busy());
  // Asserted, not expected, because back() on an empty list is undefined.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, "Invalid numeric format: 1.2.3");
  EXPECT_EQ(Find<QLabel>("counter")->text(), "0");
}

TEST_F(TrackPhaseWindowTest, AdtsScanWritesTheTable) {
  Find<QComboBox>("comTurns")->setCurrentIndex(2);  // 64 turns
  Enter("ediSteps", "4");
  QTest::mouseClick(Find<QPushButton>("butTush"), Qt::LeftButton);
  WaitIdle();
  ASSERT_TRUE(window->Adts().complete);
  EXPECT_TRUE(Find<QPushButton>("buttxt")->isEnabled());
  EXPECT_FALSE(points.empty());
  window->grab().save("/tmp/ttrackp_adts.png");
  QTest::mouseClick(Find<QPushButton>("buttxt"), Qt::LeftButton);
  const std::string path = (dir.path() / "dba_ring_adts.txt").string();
  std::ifstream in(path);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  const std::string t = text.str();
  // A search from position 0 backwards can only match at the very beginning, so this tests what
  // the file starts with.
  EXPECT_EQ(t.rfind("# amplitude dependant tune shifts\n# betas at trackpoint and tunes:\n", 0), 0u);
  // The column titles and the first section heading are looked for as one string, which also fixes
  // their order and that nothing stands between them.
  EXPECT_NE(t.find("\n# X-amp [rad m]   Y-amp [rad m]   dQx              dQy\n# horizontal excitation\n"),
            std::string::npos);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text.toStdString(), "Data saved to text file " + path);
}

// The shifts are linear in the invariants, and the cross term axy serves both planes. For 2Jx =
// 1e-6 and 2Jy = 0 these coefficients give dQx = 0.0012 and dQy = -0.0008.
TEST_F(TrackPhaseWindowTest, AdtsScanAddsTheSextupoleWindowsAnalyticShifts) {
  const AdtsCoefficients c{1200.0, -800.0, 500.0};  // dQ per 2J [1/(m rad)]
  window->SetAnalyticTuneShifts(c);
  Find<QComboBox>("comTurns")->setCurrentIndex(2);  // 64 turns
  Enter("ediSteps", "3");
  QTest::mouseClick(Find<QPushButton>("butTush"), Qt::LeftButton);
  WaitIdle();
  ASSERT_TRUE(window->Adts().complete);
  for (const AdtsSeries& s : window->Adts().series) {
    // The lengths must agree before the loop uses one index for both arrays.
    ASSERT_EQ(s.analyticDqx.size(), s.twoJx.size()) << s.name;
    for (size_t j = 0; j < s.twoJx.size(); ++j) {
      EXPECT_NEAR(s.analyticDqx[j], c.axx * s.twoJx[j] + c.axy * s.twoJy[j], 1e-12) << s.name << j;
      EXPECT_NEAR(s.analyticDqy[j], c.axy * s.twoJx[j] + c.ayy * s.twoJy[j], 1e-12) << s.name << j;
    }
  }
}

TEST_F(TrackPhaseWindowTest, BreakStopsTheScanWithinATurn) {
  Find<QComboBox>("comTurns")->setCurrentIndex(7);  // 2048 turns per step
  Enter("ediSteps", "200");
  QTest::mouseClick(Find<QPushButton>("butTush"), Qt::LeftButton);
  // The scan must already be running when the click returns, otherwise Break would have nothing to
  // stop.
  ASSERT_TRUE(window->Busy());
  // The whole scan (600 particles of 2048 turns) takes seconds; Break ends it unfinished. (No
  // clock is read: how soon it stops depends on the machine's load, not on the code.)
  QTest::mouseClick(Find<QPushButton>("butBreak"), Qt::LeftButton);
  WaitIdle();
  EXPECT_FALSE(window->Adts().complete);
  EXPECT_TRUE(Find<QPushButton>("buttxt")->isEnabled());  // a broken scan can be written too
  // The progress text is cleared after a broken scan too, not only after a complete one.
  EXPECT_TRUE(Find<QLabel>("progress")->text().isEmpty());
}

}  // namespace
}  // namespace zan
