#include "core/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(WriteFileAtomically, CreatesAndReplacesWithExactBytes) {
  TempDir dir;
  const fs::path target = dir / "out.txt";
  const std::string first("line 1\r\nbinary \0 byte\n", 23);
  ASSERT_TRUE(WriteFileAtomically(target, first));
  EXPECT_EQ(ReadText(target), first);
  ASSERT_TRUE(WriteFileAtomically(target, "short"));
  EXPECT_EQ(ReadText(target), "short");
  ASSERT_TRUE(WriteFileAtomically(target, ""));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"out.txt"});
}

std::string WrittenInPieces(const fs::path& target, const std::vector<std::string>& pieces) {
  AtomicFileWriter file(target);
  for (const std::string& piece : pieces) file.Write(piece);
  return file.Commit() ? ReadText(target) : "(failed)";
}

ino_t Inode(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Writing again the bytes a file holds keeps the file (no replacement, whose data ext4 writes
// out at once) and renews its modification time; any difference replaces it.
TEST(AtomicFileWriter, SameBytesKeepTheFileOtherBytesReplaceIt) {
  TempDir dir;
  const fs::path target = dir / "out.txt";
  WriteText(target, "first piece|second piece");
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(target, longAgo);
  const ino_t inode = Inode(target);
  EXPECT_EQ(WrittenInPieces(target, {"first piece|", "second piece"}), "first piece|second piece");
  EXPECT_EQ(Inode(target), inode);
  EXPECT_GT(fs::last_write_time(target), longAgo + std::chrono::hours(24));
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"out.txt"});

  const struct {
    std::string old;
    std::vector<std::string> pieces;
  } differing[] = {
      {"first piece|second piece", {"first piece|", "second piece", "|third"}},  // the old is shorter
      {"first piece|second piece", {"first piece|", "second"}},                  // the old is longer
      {"first piece|second piece", {"first piece|", "second piecE"}},            // the last byte differs
      {"first piece|second piece", {"First piece|", "second piece"}},            // the first byte differs
      {"", {"text"}},
      {"text", {}},
  };
  for (const auto& c : differing) {
    WriteText(target, c.old);
    std::string expected;
    for (const std::string& piece : c.pieces) expected += piece;
    EXPECT_EQ(WrittenInPieces(target, c.pieces), expected) << c.old;
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

TEST(WriteFileAtomically, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const fs::path target = dir / "script.sh";
  WriteText(target, "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;
  fs::permissions(target, mode);
  ASSERT_TRUE(WriteFileAtomically(target, "new"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, mode);
}

TEST(WriteFileAtomically, FailsInAMissingDirectoryWithoutCreatingIt) {
  TempDir dir;
  EXPECT_FALSE(WriteFileAtomically(dir / "missing" / "out.txt", "text"));
  EXPECT_TRUE(DirectoryNames(dir.path()).empty());
}

TEST(WriteFileAtomically, FailsOnADirectoryAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir / "out.txt");
  WriteText(dir / "out.txt" / "inside", "keep");
  EXPECT_FALSE(WriteFileAtomically(dir / "out.txt", "text"));
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(ReadText(dir / "out.txt" / "inside"), "keep");
}

// A write that breaks off half-way (here at the process's file size limit, as on a full
// disk) must leave the old file as it was.
TEST(WriteFileAtomically, AWriteFailingHalfWayLeavesTheOldFileIntact) {
  TempDir dir;
  const fs::path target = dir / "out.txt";
  WriteText(target, "old contents\n");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;  // far below the 1 MiB written, above the old file
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of killing us
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteFileAtomically(target, std::string(1 << 20, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadText(target), "old contents\n");
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace zan
