/*
 * Checks how directories are brought to one form, how the list of recent files is ordered, and how
 * it is stored in zan3_path.ini and filtered on reading. At start-up that list decides the working
 * directory: the place of its first surviving file, or home when none is left. The last tests
 * follow a lattice into another directory. Opening one there stores the settings in the old
 * directory before reading those of the new; saving one there writes the current settings to the
 * new directory and reads nothing back.
 */
#include "core/settings/paths.h"

#include <gtest/gtest.h>

#include "core/settings/paths_recent.h"
#include "core/settings/paths_session.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_keys.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using Names = std::vector<std::string>;

// Directories can be compared as paths only after . and .. are resolved and a final separator is
// dropped; the root keeps its own. Text for display ends in exactly one separator, even if the
// input had one.
TEST(Paths, DirectoriesCompareInNormalFormAndPrintWithASeparator) {
  EXPECT_EQ(NormalDirectory("/a/b/"), fs::path("/a/b"));
  EXPECT_EQ(NormalDirectory("/a/./c/../b"), fs::path("/a/b"));
  EXPECT_EQ(NormalDirectory("/"), fs::path("/"));
  EXPECT_EQ(DirectoryOf("/a/b/ring.zan"), fs::path("/a/b"));
  EXPECT_EQ(DirectoryOf("/a/x/../b/ring.zan"), fs::path("/a/b"));
  EXPECT_EQ(DirectoryOf("/ring.zan"), fs::path("/"));
  // A bare file name has no directory part and counts as lying in the current directory.
  EXPECT_EQ(DirectoryOf("ring.zan"), NormalDirectory(fs::current_path()));
  EXPECT_EQ(DirectoryText("/a/b"), "/a/b/");
  EXPECT_EQ(DirectoryText("/a/b/"), "/a/b/");
  EXPECT_EQ(DirectoryText("/"), "/");
}

TEST(RecentFiles, ASixthFilePushesTheOldestOut) {
  RecentFiles recent;
  for (const char* name : {"/l/1.zan", "/l/2.zan", "/l/3.zan", "/l/4.zan", "/l/5.zan"}) recent.Use(name);
  EXPECT_EQ(recent.Names(), (Names{"/l/5.zan", "/l/4.zan", "/l/3.zan", "/l/2.zan", "/l/1.zan"}));
  recent.Use("/l/6.zan");
  EXPECT_EQ(recent.Names(), (Names{"/l/6.zan", "/l/5.zan", "/l/4.zan", "/l/3.zan", "/l/2.zan"}));
}

TEST(RecentFiles, ReopeningAnEntryMovesItToTheTop) {
  RecentFiles recent;
  for (const char* name : {"/l/1.zan", "/l/2.zan", "/l/3.zan", "/l/4.zan", "/l/5.zan"}) recent.Use(name);
  recent.Use("/l/3.zan");  // the third entry
  EXPECT_EQ(recent.Names(), (Names{"/l/3.zan", "/l/5.zan", "/l/4.zan", "/l/2.zan", "/l/1.zan"}));
  recent.Use("/l/3.zan");
  EXPECT_EQ(recent.Names().front(), "/l/3.zan");
  // The list was full with /l/3.zan on top. The other spelling is a new name, so it takes a sixth
  // place and /l/1.zan drops off the end.
  recent.Use("/L/3.zan");  // names compare case-sensitively
  EXPECT_EQ(recent.Names(), (Names{"/L/3.zan", "/l/3.zan", "/l/5.zan", "/l/4.zan", "/l/2.zan"}));
}

TEST(PathFile, ReadingKeepsTheFirstFiveExistingFilesInOrder) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  for (const char* name : {"a.zan", "b.zan", "c.zan", "d.zan", "e.zan", "f.zan"}) WriteText(dir / name, "");
  const std::string d = dir.path().string() + "/";
  // Lines that are passed over must not use up places: ten lines are written, four of them are
  // skipped before the list is full, and e.zan still gets the fifth place.
  WriteText(dir / "zan3_path.ini",
            d + "a.zan\n" +             // kept
            d + "deleted.zan\n" +       // no longer exists
            d + "sub\n" +               // a directory, not a file
            "\n" +                      // empty line
            d + "b.zan\r\n" +           // line end of another system
            d + "a.zan\n" +             // repeated: kept once
            d + "c.zan\n" + d + "d.zan\n" + d + "e.zan\n" +
            d + "f.zan\n");             // a sixth file: the list is full
  const RecentFiles recent = ReadPathFile(dir.path());
  EXPECT_EQ(recent.Names(), (Names{d + "a.zan", d + "b.zan", d + "c.zan", d + "d.zan", d + "e.zan"}));
}

TEST(PathFile, MissingPathFileGivesAnEmptyList) {
  TempDir dir;
  EXPECT_TRUE(ReadPathFile(dir.path()).Empty());
}

TEST(PathFile, WrittenListReadsBackInTheSameOrder) {
  TempDir dir;
  RecentFiles recent;
  // The files have to exist, since reading drops missing ones. z.zan is used last and so is
  // written first; a reader that simply called Use for each line in turn would reverse the order.
  for (const char* name : {"x.zan", "y.zan", "z.zan"}) {
    WriteText(dir / name, "");
    recent.Use((dir / name).string());
  }
  MessageLog log;
  ASSERT_TRUE(WritePathFile(recent, dir.path(), log));
  const std::string d = dir.path().string() + "/";
  EXPECT_EQ(ReadText(dir / "zan3_path.ini"), d + "z.zan\n" + d + "y.zan\n" + d + "x.zan\n");
  EXPECT_EQ(ReadPathFile(dir.path()).Names(), recent.Names());
}

TEST(PathFile, FailedWriteIsLoggedAsAnError) {
  TempDir dir;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  RecentFiles recent;
  recent.Use("/l/1.zan");
  // The directory gone is never created, so the file cannot be opened for writing.
  EXPECT_FALSE(WritePathFile(recent, dir / "gone", log));
  EXPECT_EQ(sink.lines, Names{" ERROR could not write " + (dir / "gone").string() + "/zan3_path.ini"});
}

TEST(StartupPaths, WorkingDirectoryIsThatOfTheMostRecentFile) {
  TempDir home;
  fs::create_directory(home / "ring");
  WriteText(home / "ring" / "ring.zan", "");
  // The first entry names a file that does not exist. It must be dropped before the working
  // directory is chosen, so ring.zan counts as the most recent.
  WriteText(home / "zan3_path.ini",
            (home / "gone.zan").string() + "\n" + (home / "ring" / "ring.zan").string() + "\n");
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const StartupPaths start = InitialisePaths(home.path(), log);
  EXPECT_EQ(start.directories.home, home.path());
  EXPECT_EQ(start.directories.working, home / "ring");
  EXPECT_EQ(start.recent.Names(), Names{(home / "ring" / "ring.zan").string()});
  EXPECT_EQ(sink.lines, (Names{"   ZAN home directory is " + home.path().string() + "/",
                               "   ZAN working directory is " + (home / "ring").string() + "/"}));
}

TEST(StartupPaths, WithoutRecentFilesTheWorkingDirectoryIsHome) {
  TempDir home;
  MessageLog log;
  // The separator added to home must not survive, or the paths below would differ.
  const StartupPaths start = InitialisePaths(home.path().string() + "/", log);
  EXPECT_EQ(start.directories.home, home.path());
  EXPECT_EQ(start.directories.working, home.path());
  EXPECT_TRUE(start.recent.Empty());
}

// Starts with old as the working directory and a settings file only in new. Its width of 1024
// differs from the 640 the tests set, so the value found afterwards shows whether that file was
// read.
class LatticeDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterAllSettings(settings));
    fs::create_directory(root / "old");
    fs::create_directory(root / "new");
    WriteText(root / "new" / "zan3_set.ini", ">optic/width<  1024\n");
    directories = {root.path(), root / "old"};
    log.SetSink(&sink);
  }

  TempDir root;
  SettingsStore settings;
  Directories directories;
  MessageLog log;
  CollectingLogSink sink;
};

TEST_F(LatticeDirectories, OpeningElsewhereStoresTheOldSettingsAndReadsTheNewOnes) {
  settings.SetSetting("optic/width", 640);
  EXPECT_TRUE(EnterLatticeDirectory(directories, root / "new" / "ring.zan", settings, log));
  EXPECT_EQ(directories.working, root / "new");
  EXPECT_EQ(settings.GetSetting("optic/width"), 1024);
  // 640 in the old file proves the order: had the new settings been read first, 1024 would have
  // been stored here. The log lines show the same sequence.
  EXPECT_NE(ReadText(root / "old" / "zan3_set.ini").find(">optic/width<  640\n"), std::string::npos);
  EXPECT_EQ(sink.lines, (Names{"    Wrote settings to " + (root / "old").string() + "/",
                               "   Read settings from " + (root / "new").string() + "/zan3_set.ini"}));
}

TEST_F(LatticeDirectories, OpeningInTheWorkingDirectoryTouchesNoSettings) {
  settings.SetSetting("optic/width", 640);
  // The path goes through new but resolves to old, so it is no change of directory: the call
  // returns false, and nothing is written, read or logged.
  EXPECT_FALSE(EnterLatticeDirectory(directories, root / "new" / ".." / "old" / "ring.zan", settings, log));
  EXPECT_EQ(directories.working, root / "old");
  EXPECT_EQ(settings.GetSetting("optic/width"), 640);
  EXPECT_FALSE(fs::exists(root / "old" / "zan3_set.ini"));
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(LatticeDirectories, SavingElsewhereMovesTheWorkingDirectoryAndWritesSettingsThere) {
  settings.SetSetting("optic/width", 640);
  SettleInSavedLatticeDirectory(directories, root / "new" / "copy.zan", settings, log);
  EXPECT_EQ(directories.working, root / "new");
  // The file in new held 1024 from SetUp; saving replaces that with the current value, the reverse
  // of what opening does.
  EXPECT_NE(ReadText(root / "new" / "zan3_set.ini").find(">optic/width<  640\n"), std::string::npos);
  EXPECT_EQ(settings.GetSetting("optic/width"), 640);  // nothing is read back
}

}  // namespace
}  // namespace zan
