// The nonlinear-optimisation window on the offscreen platform: a small run (population 8, two
// generations) draws the front, Break stops within the evaluations in flight, a point of the
// front goes into the lattice and the optics window follows, Exit commits or reverts as the
// other tool windows do, a directory written by `zan moga` opens, and the command's checks
// refuse a bad problem.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/zan_cli.h"
#include "core/files/document.h"
#include "core/model/confirm.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/example_ring.h"
#include "tests/ui/fake_file_dialogs.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/window_inside_screen.h"
#include "ui/common/chart_view.h"
#include "ui/optics/optic_start.h"
#include "ui/optics/optic_view.h"
#include "ui/studies/moga_window.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// The wait is generous so that a loaded machine does not fail the test; it measures nothing.
constexpr int kRunWaitMs = 600000;

// The example ring with a thin harmonic sextupole SH in every dispersion-free straight: SH
// varies while SF and SD restore the chromaticity, so that individuals differ.
std::string RingWithHarmonic() {
  std::ifstream in(test::kExampleRing, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string ring = text.str();
  auto replace = [&ring](const std::string& from, const std::string& to) {
    const size_t at = ring.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) ring.replace(at, from.size(), to);
  };
  replace("MON  : Monitor;", "SH   : Sextupole, L = 0.0, K = 4.0;\nMON  : Monitor;");
  replace("HALF : D0, QD1, D1, QF1, D2, MON,", "HALF : D0, QD1, D1, QF1, D2, SH, MON,");
  return ring;
}

class MogaWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkspace(workspace, dir.path());
    const fs::path lattice = dir.path() / "ring.zan";
    std::ofstream(lattice) << RingWithHarmonic();
    ASSERT_TRUE(OpenLatticeFile(workspace, lattice.string()));
    // The optics window runs the periodic solution, as before any tracking window opens.
    optics = std::make_unique<Toptic>(workspace, boxes, dialogs, confirm);
    optics->Open();
    optics->findChild<Tstartsel*>()->findChild<QPushButton*>(QStringLiteral("butdone"))->click();
    QApplication::processEvents();
    ASSERT_TRUE(workspace.lattice.flags.periodicFound);
    // A quick aperture: a 5 x 5 grid of few turns.
    workspace.settings.SetSetting("trackd/ngrx", 2);
    workspace.settings.SetSetting("trackd/ngry", 2);
    window = std::make_unique<TMoga>(workspace, boxes, dialogs, confirm);
    QObject::connect(window.get(), &TMoga::StrengthsApplied, optics.get(), &Toptic::LatticeValuesChanged);
    window->Open();
    Set("EdVary", "SH");
    Set("EdChroma", "SF,SD");
    Set("EdTarget", "2,2");
    Find<QCheckBox>("cbObj_lifetime")->setChecked(false);
    Find<QCheckBox>("cbObj_rdt")->setChecked(true);
    Set("EdPopulation", "8");
    Set("EdGenerations", "2");
    Set("EdTurns", "16");
  }

  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Set(const char* field, const QString& text) { Find<QLineEdit>(field)->setText(text); }

  bool RunAndWait() {
    QSignalSpy finished(window.get(), &TMoga::RunFinished);
    QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
    if (!window->Running()) return false;
    return finished.wait(kRunWaitMs);
  }

  const Element& Working(const char* name) {
    for (const Element& e : workspace.lattice.latticeElements) {
      if (e.name == name) return e;
    }
    ADD_FAILURE() << name;
    return workspace.lattice.latticeElements.front();
  }

  double OpticsChromaticityX() const { return optics->Session().table.summaries[0].chromX; }

  testing::TempDir dir;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  test::FakeFileDialogs dialogs;
  FixedAnswer confirm{Answer::kNo};
  std::unique_ptr<Toptic> optics;
  std::unique_ptr<TMoga> window;
};

TEST_F(MogaWindow, SmallRunDrawsTheFront) {
  ASSERT_TRUE(RunAndWait()) << (boxes.shown.empty() ? std::string() : boxes.shown[0].text.toStdString());
  EXPECT_EQ(window->Evaluations().size(), 24u);  // the initial population and two generations
  EXPECT_EQ(window->GenerationsDone(), 3);
  ASSERT_FALSE(window->Front().empty());
  EXPECT_EQ(Find<QTableWidget>("tabfront")->rowCount(), static_cast<int>(window->Front().size()));
  EXPECT_TRUE(Find<ChartView>("chartfront")->HasContent());
  // Evaluation 0 is the starting lattice: its SH strength is the lattice's own.
  EXPECT_EQ(window->Evaluations()[0]["variables"]["SH"].get<double>(), 4.0);
  if (const char* shot = std::getenv("ZAN_GRAB_DIR")) {
    window->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/moga_window.png"));
  }

  // A point of the front into the lattice: SH and the correction families take its values and
  // the optics window, tracking with the sextupole kicks on, shows the chromaticity they were
  // corrected to.
  optics->findChild<QPushButton*>(QStringLiteral("butlin"))->click();
  const double before = OpticsChromaticityX();
  ASSERT_GT(std::abs(before - 2.0), 0.5);
  QSignalSpy applied(window.get(), &TMoga::StrengthsApplied);
  const nlohmann::ordered_json point = window->Front().back();
  Find<QTableWidget>("tabfront")->selectRow(static_cast<int>(window->Front().size()) - 1);
  QTest::mouseClick(Find<QPushButton>("butapply"), Qt::LeftButton);
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(Working("SH").sext.k, point["variables"]["SH"].get<double>());
  const Element& sf = Working("SF");
  EXPECT_DOUBLE_EQ(sf.sext.k * sf.length, point["chroma"]["SF"].get<double>());
  // The correction's tolerance is far below what this compares.
  EXPECT_NEAR(OpticsChromaticityX(), 2.0, 1e-3);

  // Exit answered No: the working copies go back to their definitions, and the optics follow.
  EXPECT_TRUE(window->Exit());
  EXPECT_EQ(confirm.asked, 1);
  EXPECT_EQ(Working("SH").sext.k, 4.0);
  EXPECT_NEAR(OpticsChromaticityX(), before, 1e-9);
}

TEST_F(MogaWindow, BreakStopsWithinTheEvaluationsInFlight) {
  window->SetEvaluationHook([this](int evaluations) {
    if (evaluations == 1) window->Break();
  });
  ASSERT_TRUE(RunAndWait());
  const size_t done = window->Evaluations().size();
  EXPECT_GE(done, 1u);
  EXPECT_LE(done, static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_EQ(window->GenerationsDone(), 0);
  EXPECT_TRUE(Find<QLabel>("labmsg")->text().startsWith(QStringLiteral("stopped")));
  EXPECT_TRUE(Find<QPushButton>("butrun")->isEnabled());
}

TEST_F(MogaWindow, OpensTheDirectoryOfTheCommand) {
  const fs::path out = dir.path() / "opt";
  std::ostringstream cout, cerr;
  ASSERT_EQ(cli::RunZan({"moga", (dir.path() / "ring.zan").string(), "--vary", "SH", "--correct-chroma", "SF,SD",
                         "--target", "2,2", "--objectives", "da,rdt", "--population", "8", "--generations", "1",
                         "--turns", "16", "--grid", "2,2", "--threads", "2", "--out", out.string()},
                        {cout, cerr}),
            0)
      << cerr.str();
  ASSERT_TRUE(window->OpenResultDirectory(out));
  EXPECT_EQ(window->Evaluations().size(), 16u);
  ASSERT_FALSE(window->Front().empty());
  EXPECT_TRUE(Find<ChartView>("chartfront")->HasContent());
  EXPECT_TRUE(Find<ChartView>("charthv")->HasContent());
  EXPECT_TRUE(window->ApplyFrontPoint(0));
  EXPECT_EQ(Working("SH").sext.k, window->Front()[0]["variables"]["SH"].get<double>());

  // The window's own run of the same problem evaluates exactly what the command recorded.
  const std::vector<nlohmann::ordered_json> recorded = window->Evaluations();
  ASSERT_TRUE(window->Exit());  // answered No: the lattice is the study's again
  Set("EdGenerations", "1");
  ASSERT_TRUE(RunAndWait());
  ASSERT_EQ(window->Evaluations().size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(window->Evaluations()[i], recorded[i]) << "evaluation " << i;
}

TEST_F(MogaWindow, RefusesABadProblemWithTheCommandsMessages) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;  // a part of the message box's text
  };
  const Case cases[] = {{"EdVary", "NOSUCH", "NOSUCH"},
                        {"EdVary", "QF1", "not a sextupole or octupole"},
                        {"EdPopulation", "6", "multiple of 4"},
                        {"EdBounds", "SH=5:1", "empty or reversed"}};
  for (const Case& c : cases) {
    SetUp();
    boxes.shown.clear();
    Set(c.field, QString::fromLatin1(c.text));
    EXPECT_FALSE(window->Run()) << c.field;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.field;
    EXPECT_TRUE(boxes.shown[0].text.contains(QString::fromLatin1(c.message))) << boxes.shown[0].text.toStdString();
  }
  EXPECT_TRUE(window->OpenResultDirectory(dir.path()) == false);
}

TEST_F(MogaWindow, OpensInsideTheScreen) {
  QApplication::processEvents();
  test::ExpectInsideScreen(*window);
}

}  // namespace
}  // namespace zan
