// File > Save, Save as and the four exports of the main window: what the save dialog proposes,
// what a confirmed or cancelled dialog changes, and where the files go.
#include "tests/ui/main_window_fixture.h"

#include <vector>

#include "core/files/lattice_reader.h"

namespace zan::test {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::ReadText;
using testing::WriteText;

// A ring of one cell with a title; the file name has two dots, so the proposed names stop at
// the first one.
constexpr const char* kRing =
    "{com small ring com}\nEnergy = 1.5;\nD: Drift, L = 1;\nQF: Quadrupole, L = 0.2, K = 1.2;\n"
    "QD: Quadrupole, L = 0.2, K = -1.2;\nCELL: QF, D, QD, D;\nRING: 8*CELL;\n";

class MainWindowSaveTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fs::create_directory(tmp / "lattices");
    name = (tmp / "lattices" / "ring.v2.zan").string();
    WriteText(name, kRing);
    OpenThroughDialog(name);
    ASSERT_EQ(workspace.lattice.latticeFileName, name);
    dialogs.requests.clear();
  }

  std::string name;
};

TEST_F(MainWindowSaveTest, SaveAsProposesTheLatticeNameInTheWorkingDirectory) {
  TriggerWithAnswer("Saveas1", std::nullopt);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const FileDialogRequest& request = dialogs.requests[0];
  EXPECT_EQ(request.directory, QString::fromStdString(home + "lattices/"));
  EXPECT_EQ(request.fileName, QString::fromStdString(home + "lattices/ring.zan"));
  EXPECT_EQ(request.defaultSuffix, "zan");
  EXPECT_EQ(request.filter, "ZAN lattice file (*.zan)|*.zan");
}

// Cancelled: file name, label, directory, files and log stay as they were.
TEST_F(MainWindowSaveTest, SaveAsCancelledChangesNothing) {
  const QStringList logBefore = LogLines();
  const std::vector<std::string> filesBefore = DirectoryNames(tmp / "lattices");
  TriggerWithAnswer("Saveas1", std::nullopt);
  EXPECT_EQ(workspace.lattice.latticeFileName, name);
  EXPECT_EQ(FileLabel(), QString::fromStdString(name));
  EXPECT_EQ(workspace.lattice.workingDirectory, home + "lattices/");
  EXPECT_EQ(DirectoryNames(tmp / "lattices"), filesBefore);
  EXPECT_EQ(ReadText(name), kRing);
  EXPECT_EQ(LogLines(), logBefore);
  EXPECT_EQ(LastUsedCaptions(), QStringList{QString::fromStdString(name)});
}

// Confirmed: the lattice takes the new name, is written there in lower case and reads back the
// same; the new directory becomes the working directory with a settings file.
TEST_F(MainWindowSaveTest, SaveAsWritesUnderTheNewName) {
  fs::create_directory(tmp / "copies");
  const std::string copy = (tmp / "copies" / "Ring_copy.zan").string();
  TriggerWithAnswer("Saveas1", copy);
  EXPECT_EQ(workspace.lattice.latticeFileName, copy);
  EXPECT_EQ(FileLabel(), QString::fromStdString(copy));
  EXPECT_EQ(LogLines().back(), "   Wrote " + QString::fromStdString(copy) + ": 3 elements and 2 segments.");
  EXPECT_EQ(workspace.lattice.workingDirectory, home + "copies/");
  EXPECT_TRUE(fs::is_regular_file(tmp / "copies" / "zan3_set.ini"));
  EXPECT_EQ(LastUsedCaptions(), (QStringList{QString::fromStdString(copy), QString::fromStdString(name)}));

  const std::string text = ReadText(copy);
  EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << text;
  LatticeModel reread;
  MessageLog log;
  ASSERT_TRUE(ReadLatticeFile(copy, reread, log));
  ASSERT_EQ(reread.segments.size(), 2u);
  EXPECT_EQ(reread.segments[1].name, "RING");
  EXPECT_EQ(reread.LatticeCount(), 32);
  EXPECT_EQ(reread.glob.energy, 1.5);
}

// Save writes to the current file name.
TEST_F(MainWindowSaveTest, SaveRewritesTheOpenedFile) {
  Find<QAction>("Save1")->trigger();
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(LogLines().back(), "   Wrote " + QString::fromStdString(name) + ": 3 elements and 2 segments.");
  EXPECT_NE(ReadText(name).find("ring"), std::string::npos);
  EXPECT_EQ(ReadText(name).find("RING"), std::string::npos);
}

// Each export proposes the lattice name with its suffix and extension in the working directory,
// writes only when confirmed, and moves neither the working directory nor the recent files.
TEST_F(MainWindowSaveTest, ExportsProposeTheirNamesAndWriteWhenConfirmed) {
  struct Case {
    const char* entry;
    const char* proposed;
    const char* suffix;
    const char* filter;
    const char* heading;  // the comment that opens the export, lower-cased
  };
  const std::vector<Case> cases = {
      {"tm_tracy", "ring_tracy.lat", "lat", "Tracy or Elegant lattice file (*.lat)|*.lat", "zan to tracy-2 export"},
      {"tm_ele", "ring_ele.lat", "lat", "Tracy or Elegant lattice file (*.lat)|*.lat", "zan to elegant export"},
      {"tm_mad", "ring_madx.mad", "mad", "MADX lattice file (*.mad)|*.mad", "zan to mad-x export"},
      {"tm_bmad", "ring_bmad.bmad", "bmad", "BMAD lattice file (*.bmad)|*.bmad", "zan to bmad export"},
  };
  const std::string directory = home + "lattices/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    dialogs.requests.clear();
    TriggerWithAnswer(c.entry, std::nullopt);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const FileDialogRequest& request = dialogs.requests[0];
    EXPECT_EQ(request.directory, QString::fromStdString(directory));
    EXPECT_EQ(request.fileName, QString::fromStdString(directory + c.proposed));
    EXPECT_EQ(request.defaultSuffix, c.suffix);
    EXPECT_EQ(request.filter, c.filter);
    EXPECT_FALSE(fs::exists(directory + c.proposed)) << "cancelled: nothing written";

    const std::string target = (tmp / "exports" / c.proposed).string();
    fs::create_directories(tmp / "exports");
    TriggerWithAnswer(c.entry, target);
    EXPECT_EQ(LogLines().back(), "   Wrote " + QString::fromStdString(target) + ": 3 elements and 2 segments.");
    EXPECT_NE(ReadText(target).find(c.heading), std::string::npos);
    EXPECT_EQ(workspace.lattice.workingDirectory, directory);
    EXPECT_EQ(workspace.lattice.latticeFileName, name);
    EXPECT_EQ(LastUsedCaptions(), QStringList{QString::fromStdString(name)});
  }
  EXPECT_FALSE(fs::exists(tmp / "exports" / "zan3_set.ini"));
}

// Before any file was opened Save as proposes no name (not a bare ".zan"); an export still
// proposes its suffix.
TEST_F(MainWindowTest, WithoutALatticeFileSaveAsProposesNoName) {
  TriggerWithAnswer("Saveas1", std::nullopt);
  TriggerWithAnswer("tm_bmad", std::nullopt);
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].fileName, "");
  EXPECT_EQ(dialogs.requests[0].directory, QString::fromStdString(home));
  EXPECT_EQ(dialogs.requests[1].fileName, QString::fromStdString(home + "_bmad.bmad"));
  EXPECT_EQ(FileLabel(), "New");
}

// A file that cannot be created is logged and the lattice keeps its state.
TEST_F(MainWindowSaveTest, AnExportThatCannotBeWrittenIsLogged) {
  const std::string target = (tmp / "no such directory" / "ring_madx.mad").string();
  TriggerWithAnswer("tm_mad", target);
  EXPECT_EQ(LogLines().back(), " ERROR could not write " + QString::fromStdString(target));
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace zan::test
