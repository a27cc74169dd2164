/*
 * Takes a workspace through its life: start-up, opening, clearing and writing a lattice, and exit.
 * The fixture starts it in a fresh temporary directory and collects the log, so messages can be
 * compared line by line. The working directory ties the cases together: opening a lattice or
 * writing it in the own format moves it, and the settings file follows, while exports and failures
 * leave it alone. The last test builds its own workspace, because its path file must exist before
 * start-up.
 */
#include "core/files/document.h"

#include <gtest/gtest.h>

#include "core/settings/paths.h"
#include "core/settings/settings_file.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The limit itself is tested: 50 characters stay unchanged, while 51 already lose the first one
// and gain two dots, so a shortened name is 52 characters long.
TEST(ShownFileName, LongNamesShowTheirLastFiftyCharacters) {
  const std::string fifty(50, 'a');
  EXPECT_EQ(ShownFileName(fifty), fifty);
  EXPECT_EQ(ShownFileName("x" + fifty), ".." + fifty);
  EXPECT_EQ(ShownFileName("/very/long/directory/" + fifty), ".." + fifty);
}

// Only dots after the last slash count: in /home/u.v1/ring.zan the dot of the directory is passed
// over, and ring.v2.zan is cut at its first dot, not its last. An empty name gives an empty stem.
TEST(FileNameStem, NameUpToItsFirstDotWithoutDirectory) {
  struct Case {
    const char* fileName;
    const char* stem;
  };
  for (const Case& c : {Case{"/home/u/ring.zan", "ring"}, Case{"/home/u/ring.v2.zan", "ring"},
                        Case{"/home/u.v1/ring.zan", "ring"}, Case{"ring", "ring"}, Case{"", ""}}) {
    EXPECT_EQ(FileNameStem(c.fileName), c.stem) << c.fileName;
  }
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = DirectoryText(tmp.path());
    // The sink has to be set before StartWorkspace, or the start-up lines checked in the first
    // test would not be collected.
    log.SetSink(&sink);
    StartWorkspace(workspace, tmp.path());
  }

  TempDir tmp;
  std::string home;
  Workspace workspace;
  // A reference into workspace, so it must be declared after it.
  MessageLog& log = workspace.log;
  CollectingLogSink sink;
};

// The whole log is compared, so an extra or reordered line fails too. The warning appears because
// the temporary directory has no settings file yet. home ends with a separator, since file names
// are appended to it directly.
TEST_F(DocumentTest, StartUpWelcomesThenNamesTheDirectoriesAndReadsTheSettings) {
  const std::vector<std::string> expected = {
      "Welcome to ZAN",
      "   ZAN home directory is " + home,
      "   ZAN working directory is " + home,
      " WARNING settings file " + home + "zan3_set.ini not found, use default values.",
  };
  EXPECT_EQ(sink.lines, expected);
  EXPECT_TRUE(workspace.diag.IsOpen());
  EXPECT_TRUE(fs::is_regular_file(tmp / "diagzan.txt"));
  EXPECT_EQ(workspace.settings.GetSetting("svect/size"), 300.0) << "keys registered with defaults";
  EXPECT_EQ(workspace.lattice.workingDirectory, home);
}

// A failed open must not touch the lattice in memory: one element and one segment stand for it.
TEST_F(DocumentTest, FileThatCannotBeOpenedLeavesTheLatticeAsItWas) {
  LatticeModel& model = workspace.lattice;
  model.definedElements.emplace_back().name = "QF";
  model.segments.emplace_back().name = "RING";
  model.latticeFileName = home + "before.zan";
  // A directory with the name of a lattice file exists but can't be read, so it reaches the second
  // message and not the first. Both names lie outside the home directory, so a working directory
  // changed too early would show.
  fs::create_directories(tmp / "elsewhere" / "adirectory.zan");
  const std::string directory = (tmp / "elsewhere" / "adirectory.zan").string();
  const std::string missing = (tmp / "elsewhere" / "missing.zan").string();

  struct Case {
    std::string name;
    std::string line;
  };
  for (const Case& c : {Case{missing, " ERROR file " + missing + " does not exist !"},
                        Case{directory, " ERROR can not read " + directory + " !"}}) {
    // Cleared in each round, so that exactly one line is expected per failed open.
    sink.lines.clear();
    EXPECT_FALSE(OpenLatticeFile(workspace, c.name));
    EXPECT_EQ(sink.lines, std::vector<std::string>{c.line});
    ASSERT_EQ(model.definedElements.size(), 1u);
    EXPECT_EQ(model.definedElements[0].name, "QF");
    ASSERT_EQ(model.segments.size(), 1u);
    EXPECT_EQ(model.latticeFileName, home + "before.zan");
    EXPECT_EQ(model.workingDirectory, home);
    EXPECT_TRUE(workspace.recent.Empty());
  }
}

// Settings belong to the directory of the lattice: leaving a directory stores them there,
// entering one reads its file.
TEST_F(DocumentTest, OpeningInAnotherDirectoryMovesTheSettings) {
  fs::create_directory(tmp / "other");
  WriteText(tmp / "other" / "zan3_set.ini", ">optic/width<  640\n");
  WriteText(tmp / "other" / "ring.zan", "D: DRIFT, L=1; RING: D;");
  // This value exists only in memory and is absent from the other directory's file. It must
  // therefore turn up in the file written to the old directory and also survive reading the new
  // one.
  workspace.settings.SetSetting("optic/height", 480);

  const std::string name = (tmp / "other" / "ring.zan").string();
  ASSERT_TRUE(OpenLatticeFile(workspace, name));
  EXPECT_NE(ReadText(tmp / "zan3_set.ini").find(">optic/height<  480"), std::string::npos);
  EXPECT_EQ(workspace.settings.GetSetting("optic/width"), 640.0);
  EXPECT_EQ(workspace.settings.GetSetting("optic/height"), 480.0) << "not in the new file: kept";
  EXPECT_EQ(workspace.lattice.workingDirectory, home + "other/");
  EXPECT_EQ(workspace.lattice.latticeFileName, name);
  EXPECT_EQ(workspace.recent.Names(), std::vector<std::string>{name});

  // Opening again from the same directory neither writes nor reads settings.
  fs::remove(tmp / "other" / "zan3_set.ini");
  sink.lines.clear();
  ASSERT_TRUE(OpenLatticeFile(workspace, name));
  // The file was removed as a marker: if settings had been stored on the second opening, it would
  // be back.
  EXPECT_FALSE(fs::exists(tmp / "other" / "zan3_set.ini"));
}

TEST_F(DocumentTest, NewKeepsFileNameAndWorkingDirectory) {
  LatticeModel& model = workspace.lattice;
  model.segments.emplace_back().name = "RING";
  // Set by hand, so that its reset by NewLattice can be seen.
  model.flags.latticeValid = true;
  model.latticeFileName = home + "ring.zan";
  NewLattice(workspace);
  EXPECT_TRUE(model.segments.empty());
  EXPECT_FALSE(model.flags.latticeValid);
  EXPECT_EQ(model.latticeFileName, home + "ring.zan");
  EXPECT_EQ(model.workingDirectory, home);
}

// The text is stored in lower case, comments included, with its CR LF line ends kept, while the
// file name keeps its capital R. The counts in the log come from the lattice in memory and not
// from the text: one segment and no elements, although the text defines a quadrupole.
TEST_F(DocumentTest, WritingInOwnFormatMovesToTheFileDirectory) {
  fs::create_directory(tmp / "saved");
  const std::string name = (tmp / "saved" / "Ring.zan").string();
  workspace.lattice.latticeFileName = name;
  workspace.lattice.segments.emplace_back().name = "RING";
  sink.lines.clear();
  ASSERT_TRUE(WriteLatticeText(workspace, LatticeFormat::kZan, name, "{ Ring.zan }\r\nQF: QUADRUPOLE, L = 0.2;\r\n"));
  EXPECT_EQ(ReadText(name), "{ ring.zan }\r\nqf: quadrupole, l = 0.2;\r\n");
  EXPECT_EQ(workspace.lattice.workingDirectory, home + "saved/");
  EXPECT_TRUE(fs::is_regular_file(tmp / "saved" / "zan3_set.ini"));
  EXPECT_EQ(workspace.recent.Names(), std::vector<std::string>{name});
  EXPECT_EQ(sink.lines.back(), "   Wrote " + name + ": 0 elements and 1 segments.");
}

// An export is put into lower case like the own format, but the user goes on working on the same
// lattice: the directory, the recent files and the place of the settings stay.
TEST_F(DocumentTest, AnExportKeepsDirectoryAndRecentFiles) {
  fs::create_directory(tmp / "exports");
  const std::string name = (tmp / "exports" / "ring_madx.mad").string();
  ASSERT_TRUE(WriteLatticeText(workspace, LatticeFormat::kMadX, name, "USE, SEQUENCE = RING;"));
  EXPECT_EQ(ReadText(name), "use, sequence = ring;");
  EXPECT_EQ(workspace.lattice.workingDirectory, home);
  EXPECT_TRUE(workspace.recent.Empty());
  EXPECT_FALSE(fs::exists(tmp / "exports" / "zan3_set.ini"));
}

// The parent directory is missing and is not created by writing. The own format is used because on
// success it would change both the working directory and the recent files, so the checks on them
// mean something.
TEST_F(DocumentTest, AFileThatCannotBeWrittenIsLoggedAndChangesNothing) {
  const std::string name = (tmp / "no such directory" / "ring.zan").string();
  sink.lines.clear();
  EXPECT_FALSE(WriteLatticeText(workspace, LatticeFormat::kZan, name, "RING: D;"));
  EXPECT_EQ(sink.lines, std::vector<std::string>{" ERROR could not write " + name});
  EXPECT_EQ(workspace.lattice.workingDirectory, home);
  EXPECT_TRUE(workspace.recent.Empty());
}

// The file used last comes first in the path file. The name below /gone is written although no
// such file was created here: names are sorted out at the next start-up, not at exit.
TEST_F(DocumentTest, ExitWritesSettingsAndPathFileAndClosesTheDiagnostics) {
  WriteText(tmp / "a.zan", "");
  workspace.recent.Use((tmp / "a.zan").string());
  workspace.recent.Use("/gone/b.zan");
  workspace.settings.SetSetting("trackd/ntur", 250);
  ExitWorkspace(workspace);
  EXPECT_EQ(ReadText(tmp / "zan3_path.ini"), "/gone/b.zan\n" + (tmp / "a.zan").string() + "\n");
  EXPECT_NE(ReadText(tmp / "zan3_set.ini").find(">trackd/ntur<  250"), std::string::npos);
  EXPECT_FALSE(workspace.diag.IsOpen());
}

// The path file of a former session: names of deleted files are skipped, the most recent
// existing file gives the working directory.
TEST(StartWorkspace, PathFileNamesOnlyExistingFilesAndSetsTheWorkingDirectory) {
  TempDir tmp;
  fs::create_directory(tmp / "lattices");
  const std::string kept1 = (tmp / "lattices" / "one.zan").string();
  const std::string kept2 = (tmp / "two.zan").string();
  WriteText(kept1, "");
  WriteText(kept2, "");
  // The deleted file stands first, so the working directory has to come from the second line. The
  // two kept files lie in different directories, which shows which of them was taken.
  WriteText(tmp / "zan3_path.ini", (tmp / "deleted.zan").string() + "\n" + kept1 + "\n" + kept2 + "\n");

  Workspace workspace;
  CollectingLogSink sink;
  workspace.log.SetSink(&sink);
  StartWorkspace(workspace, tmp.path());
  EXPECT_EQ(workspace.recent.Names(), (std::vector<std::string>{kept1, kept2}));
  EXPECT_EQ(workspace.lattice.workingDirectory, DirectoryText(tmp / "lattices"));
  // Guards the index 2 below, the third line of the log.
  ASSERT_GE(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[2], "   ZAN working directory is " + DirectoryText(tmp / "lattices"));
}

}  // namespace
}  // namespace zan
