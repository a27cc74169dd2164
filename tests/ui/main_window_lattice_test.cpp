// Opening lattice files in the main window: the file label, the segment box, the enabled tool
// entries, the choice of another segment, "Show Lattice", File > New and files that cannot be
// opened.
#include "tests/ui/main_window_fixture.h"

#include <QTest>
#include <algorithm>
#include <cctype>
#include <vector>

namespace zan::test {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::WriteText;

// tests/data/two_segments.zan: 6 elements; segments CELL (a FODO cell with the monitor BPM),
// INJ (the kicker KI, then CELL) and RING (4 * CELL), in this order.
const fs::path kTestLattice = fs::path(ZAN_TEST_DATA_DIR) / "two_segments.zan";
const QStringList kTestSegments{"CELL", "INJ", "RING"};

// The controls each lattice flag enables (all tool windows available).
const std::vector<const char*> kNeedValidLattice = {"ButOp", "Optics1", "Chromaticity1", "tm_geo"};
const std::vector<const char*> kNeedPeriodicSolution = {"ButSx", "ButTr", "Sextupoles1", "PhaseSpace1",
                                                        "DynamicAperture1", "TouschekLifetime1"};

class MainWindowLatticeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    RegisterEveryToolWindow();
  }

  // The test lattice copied to `directory` (created when needed), as a user would keep it.
  std::string CopyTestLattice(const fs::path& directory, const std::string& name = "two_segments.zan") {
    fs::create_directories(directory);
    const fs::path copy = directory / name;
    fs::copy_file(kTestLattice, copy, fs::copy_options::overwrite_existing);
    return copy.string();
  }

  // What an open must show: the label, the segments with the last one chosen, the enabling
  // of a lattice that is valid but has no periodic solution yet.
  void ExpectShown(const std::string& fileName, const QStringList& segments, bool orbit, bool injection) {
    const QString name = QString::fromStdString(fileName);
    EXPECT_EQ(FileLabel(), name.size() <= 50 ? name : ".." + name.right(50));
    EXPECT_EQ(SegmentItems(), segments);
    EXPECT_EQ(Segments()->currentIndex(), segments.size() - 1);
    EXPECT_EQ(Segments()->placeholderText(), "select!");
    for (const char* control : kNeedValidLattice) EXPECT_TRUE(Enabled(control)) << control;
    for (const char* control : kNeedPeriodicSolution) EXPECT_FALSE(Enabled(control)) << control;
    EXPECT_EQ(Enabled("tm_orb"), orbit);
    EXPECT_EQ(Enabled("tm_inj"), injection);
    EXPECT_FALSE(Enabled("tm_cur")) << "no calibration and allocation files";
  }
};

TEST_F(MainWindowLatticeTest, OpeningTheTestLatticeShowsFileSegmentsAndTools) {
  const std::string name = CopyTestLattice(tmp.path());
  OpenThroughDialog(name);
  // RING, the last segment, is expanded: it holds the monitor of CELL but not the kicker of INJ.
  ExpectShown(name, kTestSegments, /*orbit=*/true, /*injection=*/false);
  EXPECT_EQ(workspace.lattice.activeSegment, "RING");
  const QStringList log = LogLines();
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[log.size() - 2], "   Read " + QString::fromStdString(name) + ": 6 elements and 3 segments.");
  EXPECT_EQ(log.back(), "   \"two-segment test ring\"");
  EXPECT_EQ(LastUsedCaptions(), QStringList{QString::fromStdString(name)});
}

// Names up to 50 characters are shown whole, longer ones as ".." and their last 50 characters.
TEST_F(MainWindowLatticeTest, LongFileNamesShowTheirTail) {
  const std::string base = tmp.path().string();
  ASSERT_LT(base.size() + 1 + std::string("ring.zan").size(), 50u) << "the temporary directory is too deep";
  const std::string shortName = CopyTestLattice(tmp.path(), "ring.zan");
  const std::string fifty = CopyTestLattice(tmp.path(), std::string(50 - base.size() - 1 - 4, 'r') + ".zan");
  const std::string longName = CopyTestLattice(tmp / "lattices of the storage ring design study 2024", "ring.zan");
  ASSERT_EQ(fifty.size(), 50u);
  struct Case {
    std::string name;
    QString shown;
  };
  for (const Case& c : {Case{shortName, QString::fromStdString(shortName)},
                        Case{fifty, QString::fromStdString(fifty)},
                        Case{longName, ".." + QString::fromStdString(longName.substr(longName.size() - 50))}}) {
    OpenThroughDialog(c.name);
    EXPECT_EQ(FileLabel(), c.shown);
  }
  EXPECT_EQ(FileLabel(), "..ces of the storage ring design study 2024/ring.zan");
}

// Each reference lattice opens valid; its segments fill the box, and Orbit and Injection follow
// whether the file defines monitors and kickers.
TEST_F(MainWindowLatticeTest, OpeningEachReferenceLattice) {
  const fs::path directory = fs::path(ZAN_SHARED_DIR) / "lattices";
  if (!fs::is_directory(directory)) GTEST_SKIP() << "no reference lattices in " << directory;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".zan") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::string text = ReadText(file);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto defines = [&text](const std::string& kind) {
      for (std::size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1)) {
        const std::size_t colon = text.find_last_not_of(' ', at - 1);
        if (colon != std::string::npos && text[colon] == ':') return true;
      }
      return false;
    };

    OpenThroughDialog(file.string());
    QStringList segments;
    for (const Segment& segment : workspace.lattice.segments) segments << QString::fromStdString(segment.name);
    ASSERT_FALSE(segments.isEmpty());
    ExpectShown(file.string(), segments, defines("monitor"), defines("kicker"));
    const QString read = "   Read " + QString::fromStdString(file.string()) + ": ";
    const QStringList log = LogLines();
    const auto line = std::find_if(log.begin(), log.end(), [&read](const QString& l) { return l.startsWith(read); });
    ASSERT_NE(line, log.end());
    EXPECT_TRUE(line->endsWith(" elements and " + QString::number(segments.size()) + " segments.")) << line->toStdString();
  }
}

// Choosing a segment expands it: INJ is the kicker followed by one cell.
TEST_F(MainWindowLatticeTest, ChoosingAnotherSegmentExpandsIt) {
  OpenThroughDialog(CopyTestLattice(tmp.path()));
  ASSERT_EQ(workspace.lattice.LatticeCount(), 36) << "RING: 4 cells of 9 elements";
  QComboBox* box = Segments();
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Up);  // from RING to INJ, as the user picks it
  EXPECT_EQ(box->currentText(), "INJ");
  EXPECT_EQ(workspace.lattice.activeSegment, "INJ");
  EXPECT_EQ(workspace.lattice.LatticeCount(), 10);
  EXPECT_TRUE(Enabled("tm_inj"));
  EXPECT_TRUE(Enabled("tm_orb"));

  QTest::mouseClick(Find<QPushButton>("butlatsh"), Qt::LeftButton);
  EXPECT_EQ(LogLines(), (QStringList{"--------------------------------------------------------",
                                     "Expanded Lattice structure:  KI QF D1 B D1 QD BPM D1 B D1",
                                     "--- (10 elements) ---------------------------"}));

  QTest::keyClick(box, Qt::Key_Up);  // CELL: no kicker
  EXPECT_EQ(workspace.lattice.LatticeCount(), 9);
  EXPECT_FALSE(Enabled("tm_inj"));
  EXPECT_TRUE(Enabled("ButOp"));
}

// Orbit needs monitors and Injection kickers in the expanded lattice.
TEST_F(MainWindowLatticeTest, OrbitAndInjectionFollowMonitorsAndKickers) {
  struct Case {
    const char* what;
    const char* text;
    bool orbit, injection;
  };
  const std::vector<Case> cases = {
      {"no monitor, no kicker", "D: DRIFT, L=1; Q: QUADRUPOLE, L=0.2, K=1; RING: D, Q, D;", false, false},
      {"a monitor", "D: DRIFT, L=1; M: MONITOR; RING: D, M, D;", true, false},
      {"a kicker", "D: DRIFT, L=1; K: KICKER, L=0.3, K=1; RING: D, K, D;", false, true},
      {"a monitor defined but not used", "D: DRIFT, L=1; M: MONITOR; RING: D, D;", false, false},
  };
  for (const Case& c : cases) {
    const fs::path file = tmp / "case.zan";
    WriteText(file, c.text);
    OpenThroughDialog(file.string());
    EXPECT_TRUE(Enabled("ButOp")) << c.what;
    EXPECT_EQ(Enabled("tm_orb"), c.orbit) << c.what;
    EXPECT_EQ(Enabled("tm_inj"), c.injection) << c.what;
  }
}

// A lattice whose expansion fails is still loaded, with the tools disabled.
TEST_F(MainWindowLatticeTest, ALatticeThatDoesNotExpandIsShownWithoutTools) {
  const fs::path file = tmp / "broken.zan";
  WriteText(file, "D: DRIFT, L=1; M: MONITOR; RING: D, M, UNDEFINED;");
  OpenThroughDialog(file.string());
  EXPECT_EQ(FileLabel(), QString::fromStdString(file.string()));
  EXPECT_EQ(SegmentItems(), QStringList{"RING"});
  for (const char* control : kNeedValidLattice) EXPECT_FALSE(Enabled(control)) << control;
  EXPECT_FALSE(Enabled("tm_orb"));
}

// A file that does not exist or cannot be read leaves lattice, window and directories as they were.
TEST_F(MainWindowLatticeTest, AFileThatCannotBeOpenedChangesNothing) {
  const std::string name = CopyTestLattice(tmp.path());
  OpenThroughDialog(name);
  fs::create_directories(tmp / "elsewhere" / "adirectory.zan");
  const std::string directory = (tmp / "elsewhere" / "adirectory.zan").string();
  const std::string missing = (tmp / "elsewhere" / "missing.zan").string();
  struct Case {
    std::string name;
    std::string line;
  };
  for (const Case& c : {Case{missing, " ERROR file " + missing + " does not exist !"},
                        Case{directory, " ERROR can not read " + directory + " !"}}) {
    OpenThroughDialog(c.name);
    EXPECT_EQ(LogLines().back(), QString::fromStdString(c.line));
    ExpectShown(name, kTestSegments, true, false);
    EXPECT_EQ(workspace.lattice.latticeFileName, name);
    EXPECT_EQ(workspace.lattice.LatticeCount(), 36);
    EXPECT_EQ(workspace.lattice.workingDirectory, home);
    EXPECT_EQ(LastUsedCaptions(), QStringList{QString::fromStdString(name)});
  }
  EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "zan3_set.ini")) << "no settings moved";
}

// New empties lattice, label and segment box; Save then writes the empty lattice to the file
// opened before.
TEST_F(MainWindowLatticeTest, NewClearsAndKeepsTheFileName) {
  const std::string name = CopyTestLattice(tmp.path());
  OpenThroughDialog(name);
  const QStringList logBefore = LogLines();
  Find<QAction>("New1")->trigger();
  EXPECT_EQ(LogLines(), logBefore) << "emptying the segment box expands nothing";
  EXPECT_EQ(FileLabel(), "New");
  EXPECT_EQ(Segments()->count(), 0);
  EXPECT_EQ(Segments()->currentText(), "");
  EXPECT_EQ(Segments()->placeholderText(), "select!");
  EXPECT_TRUE(workspace.lattice.segments.empty());
  EXPECT_TRUE(workspace.lattice.definedElements.empty());
  for (const char* control : kNeedValidLattice) EXPECT_FALSE(Enabled(control)) << control;
  EXPECT_FALSE(Enabled("tm_orb"));

  Find<QAction>("Save1")->trigger();
  EXPECT_EQ(LogLines().back(), "   Wrote " + QString::fromStdString(name) + ": 0 elements and 0 segments.");
  EXPECT_EQ(ReadText(name).find("cell"), std::string::npos) << "the file holds the empty lattice";
}

}  // namespace
}  // namespace zan::test

namespace zan::test {
namespace {

// File > Import: a MAD-X file becomes the lattice, named NAME.zan beside it, and Save writes
// ZAN's format there; a file that cannot be imported changes nothing.
TEST_F(MainWindowLatticeTest, ImportingAMadxFileMakesItTheLatticeSavedAsZan) {
  const fs::path dir = tmp.path() / "madx";
  fs::create_directories(dir);
  WriteText(dir / "ring.madx",
            "q: quadrupole, l=0.5, k1=1.1; qd: q, k1=-1.155; d: drift, l=1.8;\n"
            "cell: line=(q, d, qd, d);\nring: line=(16*cell);\n");
  TriggerWithAnswer("Import1", (dir / "ring.madx").string());
  EXPECT_EQ(workspace.lattice.activeSegment, "RING");
  EXPECT_EQ(workspace.lattice.LatticeCount(), 64);
  EXPECT_EQ(fs::path(workspace.lattice.latticeFileName), dir / "ring.zan");
  EXPECT_TRUE(Find<QPushButton>("ButOp")->isEnabled());
  Find<QAction>("Save1")->trigger();
  ASSERT_TRUE(fs::exists(dir / "ring.zan"));
  EXPECT_NE(ReadText(dir / "ring.zan").find("ring : 16*cell;"), std::string::npos) << ReadText(dir / "ring.zan");

  WriteText(dir / "bad.madx", "q: quadrupol, l=1;\n");
  TriggerWithAnswer("Import1", (dir / "bad.madx").string());
  EXPECT_EQ(workspace.lattice.LatticeCount(), 64);
  EXPECT_TRUE(LogLines().join("\n").contains("bad.madx:1: error: Q: unknown element class QUADRUPOL"));
}

}  // namespace
}  // namespace zan::test
