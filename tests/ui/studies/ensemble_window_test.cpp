// The error-ensemble window on the offscreen platform: a run of a few seeds on the example ring
// fills the table and the four charts, Break ends a run within the seeds in flight, a result
// directory written by `zan ensemble` opens, and a seed chosen in the table becomes the lattice
// after the current lattice's changes are committed or reverted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "cli/zan_cli.h"
#include "core/model/confirm.h"
#include "optics/output/optics_table.h"
#include "optics/solution/optics_with_errors.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/example_ring.h"
#include "tests/ui/fake_file_dialogs.h"
#include "tests/ui/fake_message_boxes.h"
#include "tests/ui/window_inside_screen.h"
#include "ui/common/chart_view.h"
#include "ui/studies/ensemble_window.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// Answers "Save changes ?" with whatever the test sets.
class SettableConfirm : public Confirm {
 public:
  Answer AskYesNoCancel(std::string_view) override {
    ++asked;
    return answer;
  }
  Answer answer = Answer::kYes;
  int asked = 0;
};

// A run of the whole example ring takes seconds on one core: the wait is generous so that a
// loaded machine does not fail the test; it never measures time.
constexpr int kRunWaitMs = 600000;

class EnsembleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::LoadExampleRingWithOptics(workspace, dir.path()));
    // A quick study: a 9 x 5 grid of the x-y plane, coarse Touschek samples of few turns.
    workspace.settings.SetSetting("trackd/ngrx", 3);
    workspace.settings.SetSetting("trackd/ngry", 2);
    workspace.settings.SetSetting("trackd/dmode", 0);
    workspace.settings.SetSetting("trackt/dels", 1.0);
    workspace.settings.SetSetting("trackt/ntur", 16);
    workspace.settings.SetSetting("trackt/delp", 0.05);
    workspace.settings.SetSetting("trackt/volt", 1.5);
    workspace.settings.SetSetting("trackt/harm", 300);
    window = std::make_unique<TEnsemble>(workspace, boxes, dialogs, confirm);
    window->Open();
    Set("EdEldx", "20");
    Set("EdEldy", "20");
    Set("EdDaTurns", "16");
  }

  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void Set(const char* field, const QString& text) { Find<QLineEdit>(field)->setText(text); }

  bool RunAndWait() {
    QSignalSpy finished(window.get(), &TEnsemble::RunFinished);
    QTest::mouseClick(Find<QPushButton>("butrun"), Qt::LeftButton);
    if (!window->Running()) return false;
    return finished.wait(kRunWaitMs);
  }

  testing::TempDir dir;
  Workspace workspace;
  test::FakeMessageBoxes boxes;
  test::FakeFileDialogs dialogs;
  SettableConfirm confirm;
  std::unique_ptr<TEnsemble> window;
};

TEST_F(EnsembleWindow, FourSeedsFillTableAndCharts) {
  Set("EdSeeds", "4");
  Find<QCheckBox>("cbTouschek")->setChecked(true);
  ASSERT_TRUE(RunAndWait());
  EXPECT_TRUE(boxes.shown.empty());
  auto* table = Find<QTableWidget>("tabseeds");
  ASSERT_EQ(table->rowCount(), 4);
  // Seeds 1 .. 4 (the first-seed field starts at 1), each corrected and analysed.
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(table->item(row, 0)->text(), QString::number(row + 1));
    EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("yes")) << table->item(row, 10)->text().toStdString();
  }
  EXPECT_TRUE(window->Results().design.contains("da"));
  for (const char* chart : {"chartda", "chartma", "chartlife", "chartbeat"}) {
    EXPECT_TRUE(Find<ChartView>(chart)->HasContent()) << chart;
  }
  // The aperture chart: four seeds, the design and the median.
  EXPECT_EQ(Find<ChartView>("chartda")->Chart().curves.size(), 6u);
  EXPECT_TRUE(Find<QLabel>("labmsg")->text().startsWith(QStringLiteral("4 seeds computed, 0 failed")));
  if (const char* shot = std::getenv("ZAN_GRAB_DIR")) {
    window->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/ensemble_window.png"));
  }
}

TEST_F(EnsembleWindow, BreakStopsWithinTheSeedsInFlight) {
  Set("EdSeeds", "12");
  window->SetSeedHook([this](int seedsDone) {
    if (seedsDone == 1) window->Break();
  });
  ASSERT_TRUE(RunAndWait());
  const size_t done = window->Results().records.size();
  // The seed that pressed Break, and at most one more per other worker thread that had
  // finished before the flag was seen.
  EXPECT_GE(done, 1u);
  EXPECT_LE(done, static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_TRUE(Find<QLabel>("labmsg")->text().startsWith(QStringLiteral("stopped")));
  EXPECT_TRUE(Find<QPushButton>("butrun")->isEnabled());
}

TEST_F(EnsembleWindow, OpensDirectoryOfTheCommandAndASeedAsLattice) {
  const fs::path out = dir.path() / "study";
  std::ostringstream cout, cerr;
  ASSERT_EQ(cli::RunZan({"ensemble", test::kExampleRing.string(), "--seeds", "3", "--first-seed", "5", "--quad-dx",
                         "30", "--quad-dy", "30", "--correct", "--da", "--da-turns", "16", "--da-grid", "3,2",
                         "--out", out.string(), "--threads", "2"},
                        {cout, cerr}),
            0)
      << cerr.str();
  ASSERT_TRUE(window->OpenResultDirectory(out));
  auto* table = Find<QTableWidget>("tabseeds");
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("5"));
  EXPECT_TRUE(Find<ChartView>("chartda")->HasContent());
  EXPECT_TRUE(Find<ChartView>("chartbeat")->HasContent());
  EXPECT_FALSE(Find<ChartView>("chartlife")->HasContent());  // no Touschek analysis in this study

  // A working copy changed by another window: Cancel keeps everything as it was.
  LatticeModel& lattice = workspace.lattice;
  Element* qf = nullptr;
  for (Element& e : lattice.latticeElements) {
    if (e.name == "QF1") qf = &e;
  }
  ASSERT_NE(qf, nullptr);
  qf->quad.k *= 1.001;
  confirm.answer = Answer::kCancel;
  QSignalSpy replaced(window.get(), &TEnsemble::LatticeReplaced);
  EXPECT_FALSE(window->OpenSeedAsLattice(1));
  EXPECT_EQ(confirm.asked, 1);
  EXPECT_EQ(workspace.lattice.latticeFileName, "dba_ring.zan");
  EXPECT_EQ(replaced.count(), 0);

  // No: the change is reverted and seed 6 becomes the lattice under a name of its own.
  confirm.answer = Answer::kNo;
  table->selectRow(1);
  QTest::mouseClick(Find<QPushButton>("butseed"), Qt::LeftButton);
  EXPECT_EQ(replaced.count(), 1);
  EXPECT_EQ(workspace.lattice.latticeFileName, "dba_ring_seed6.zan");
  EXPECT_TRUE(workspace.lattice.flags.periodicFound);
  bool misaligned = false;
  for (const LatticeEntry& entry : workspace.lattice.lattice) misaligned = misaligned || entry.dx != 0.0;
  EXPECT_TRUE(misaligned);
  // The lattice is the very one the command analysed: its closed orbit (with the errors and
  // the sextupoles' feed-down, as the ensemble analyses a seed) has the rms over all positions
  // that seed 6's record holds (the same arithmetic on the same model; a few ulps).
  LatticeModel copy = workspace.lattice;
  OpticsSession session;
  session.state.nonlinearKicks = true;
  ASSERT_TRUE(SolvePeriodicWithErrors(copy, session));
  double sum = 0.0;
  const std::vector<OpticsRow>& rows = session.table.columns[0];
  for (size_t j = 1; j < rows.size(); ++j) sum += rows[j][kRowOrbitX] * rows[j][kRowOrbitX];
  const double rms = std::sqrt(sum / static_cast<double>(rows.size() - 1));
  const double recorded = window->Results().records.at(6)["optics"]["orbit_x_rms"].get<double>();
  EXPECT_GT(recorded, 0.0);
  EXPECT_NEAR(rms, recorded, 1e-12 * recorded);
}

// The window describes the study the command runs for the same errors, correction and analyses:
// its seeds' records are those of seeds.jsonl, field for field (timing left out).
TEST_F(EnsembleWindow, SeedsEqualThoseOfTheCommand) {
  Set("EdSeeds", "2");
  Set("EdQuadDk", "0.1");
  ASSERT_TRUE(RunAndWait());
  const fs::path out = dir.path() / "same";
  std::ostringstream cout, cerr;
  ASSERT_EQ(cli::RunZan({"ensemble", test::kExampleRing.string(), "--seeds", "2", "--element-dx", "20", "--element-dy",
                         "20", "--quad-dk", "0.001", "--correct", "--da", "--da-turns", "16", "--da-grid", "3,2",
                         "--out", out.string()},
                        {cout, cerr}),
            0)
      << cerr.str();
  const cli::EnsembleDirectory command = cli::ReadEnsembleDirectory(out);
  ASSERT_EQ(command.records.size(), 2u);
  ASSERT_EQ(window->Results().records.size(), 2u);
  for (const auto& [seed, record] : command.records) {
    nlohmann::ordered_json mine = window->Results().records.at(seed), theirs = record;
    mine.erase("elapsed_s");
    theirs.erase("elapsed_s");
    EXPECT_EQ(mine, theirs) << "seed " << seed;
  }
}

TEST_F(EnsembleWindow, RefusesWhatIsNoStudy) {
  EXPECT_FALSE(window->OpenResultDirectory(dir.path() / "nothing"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("study.yaml")));
  Set("EdSeeds", "0");
  EXPECT_FALSE(window->Run());
  Set("EdSeeds", "2");
  Find<QCheckBox>("cbTunes")->setChecked(true);
  Set("EdTuneF1", "NOSUCH");
  Set("EdTuneF2", "QF1");
  EXPECT_FALSE(window->Run());
  EXPECT_FALSE(window->Running());
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_TRUE(boxes.shown[2].text.contains(QStringLiteral("NOSUCH")));
}

TEST_F(EnsembleWindow, OpensInsideTheScreen) {
  QApplication::processEvents();
  test::ExpectInsideScreen(*window);
}

}  // namespace
}  // namespace zan
