// The result files of a command, all or none: an incomplete run or a failed write leaves the
// files of an earlier complete run as they were and no temporary file behind.
#include "cli/support/result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using testing::DirectoryNames;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Each test fills a temporary directory with two finished files through EarlierRun, then queues
// new contents for the same paths on a ResultFiles whose messages go to a string stream. The
// outcome is decided in Commit, whose argument says whether the run was complete. After a success
// the new texts must be there. After an incomplete run or a failed writer, ExpectKept must find
// the directory as EarlierRun left it.
struct EarlierRun {
  TempDir dir;
  EarlierRun() {
    WriteText(dir / "a.txt", "complete a\n");
    WriteText(dir / "b.txt", "complete b\n");
  }
  void ExpectKept() const {
    EXPECT_EQ(ReadText(dir / "a.txt"), "complete a\n");
    EXPECT_EQ(ReadText(dir / "b.txt"), "complete b\n");
    // A directory is listed in no fixed order, hence the sort. Comparing the whole list catches a
    // leftover temporary file as well as a missing result.
    std::vector<std::string> names = DirectoryNames(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  }
};

TEST(ResultFiles, CompleteRunReplacesEveryFile) {
  EarlierRun earlier;
  std::ostringstream err;
  cli::ResultFiles files("da", err);
  files.AddText((earlier.dir / "a.txt").string(), "new a\n");
  files.AddText((earlier.dir / "b.txt").string(), "new b\n");
  EXPECT_TRUE(files.Commit(true));
  EXPECT_EQ(ReadText(earlier.dir / "a.txt"), "new a\n");
  EXPECT_EQ(ReadText(earlier.dir / "b.txt"), "new b\n");
  EXPECT_EQ(DirectoryNames(earlier.dir.path()).size(), 2u);
  EXPECT_EQ(err.str(), "");
}

TEST(ResultFiles, IncompleteRunWritesNothing) {
  EarlierRun earlier;
  std::ostringstream err;
  cli::ResultFiles files("da", err);
  files.AddText((earlier.dir / "a.txt").string(), "partial a\n");
  files.AddText((earlier.dir / "b.txt").string(), "partial b\n");
  EXPECT_FALSE(files.Commit(false));
  earlier.ExpectKept();
  EXPECT_NE(err.str().find("zan da: the run is incomplete; no file written"), std::string::npos) << err.str();
}

TEST(ResultFiles, OneFailedFileKeepsThemAll) {
  EarlierRun earlier;
  std::ostringstream err;
  cli::ResultFiles files("adts", err);
  files.AddText((earlier.dir / "a.txt").string(), "new a\n");
  // This writer fails without touching the path it is given. The text for a.txt was added first
  // and is good, so the test fails if Commit puts each file in place before the next one is
  // written.
  files.Add((earlier.dir / "b.txt").string(), [](const std::string&, std::string& error) {
    error = "disk full";
    return false;
  });
  EXPECT_FALSE(files.Commit(true));
  earlier.ExpectKept();
  EXPECT_NE(err.str().find("could not write"), std::string::npos);
  EXPECT_NE(err.str().find("(disk full)"), std::string::npos);
}

}  // namespace
}  // namespace zan
