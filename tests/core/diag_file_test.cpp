/*
 * Checks the trace file diagzan.txt in a directory given to DiagFile, and the sink that gathers
 * traces in memory. Open empties what an earlier session left, or returns false when the file
 * cannot be had; lines written after a failed Open or after Close are dropped without an error.
 */
#include "core/settings/diag_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(DiagFile, StartsEmptyAndKeepsTracesInOrder) {
  TempDir home;
  WriteText(home / "diagzan.txt", "traces of the last session\n");
  MessageLog log;
  DiagFile diag;
  ASSERT_TRUE(diag.Open(home.path(), log));
  // Checked before the first write, so the emptying is Open's own doing.
  EXPECT_EQ(fs::file_size(home / "diagzan.txt"), 0u);
  diag.WriteLine("inverted bend B1");
  diag.Write("inverted bend ");
  diag.WriteLine("B2");
  EXPECT_EQ(ReadText(home / "diagzan.txt"), "inverted bend B1\ninverted bend B2\n");  // flushed already
  diag.Close();
  EXPECT_FALSE(diag.IsOpen());
  diag.WriteLine("after exit");
  EXPECT_EQ(ReadText(home / "diagzan.txt"), "inverted bend B1\ninverted bend B2\n");
}

TEST(DiagFile, UncreatableFileIsLoggedAndTracesAreDropped) {
  TempDir home;
  MessageLog log;
  CollectingLogSink sink;
  // The sink must be set before Open, whose error message it is to catch.
  log.SetSink(&sink);
  DiagFile diag;
  EXPECT_FALSE(diag.Open(home / "gone", log));
  EXPECT_EQ(sink.lines,
            std::vector<std::string>{" ERROR could not write " + (home / "gone").string() + "/diagzan.txt"});
  diag.WriteLine("nowhere to go");  // must not fail
  EXPECT_FALSE(diag.IsOpen());
}

TEST(DiagFile, OnlyARegularFileIsOpened) {
  TempDir pipeHome, directoryHome;
  ASSERT_EQ(mkfifo((pipeHome / "diagzan.txt").c_str(), 0600), 0);  // opening would wait for a reader
  fs::create_directory(directoryHome / "diagzan.txt");
  MessageLog log;
  DiagFile diag;
  EXPECT_FALSE(diag.Open(pipeHome.path(), log));
  EXPECT_FALSE(diag.Open(directoryHome.path(), log));
}

TEST(TraceSink, CollectingSinkGathersTheText) {
  CollectingTraceSink sink;
  // Calling through the base class exercises the interface that code writing traces sees.
  TraceSink& traces = sink;
  traces.WriteLine("a");
  traces.Write("b");
  EXPECT_EQ(sink.Text(), "a\nb");
}

}  // namespace
}  // namespace zan
