#include "core/document.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

namespace zan {
namespace {

TEST(ShownFileName, LongNamesShowTheirLastFiftyCharacters) {
  const std::string fifty(50, 'a');
  EXPECT_EQ(ShownFileName(fifty), fifty);
  EXPECT_EQ(ShownFileName("x" + fifty), ".." + fifty);
  EXPECT_EQ(ShownFileName("/very/long/directory/" + fifty), ".." + fifty);
}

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
    ASSERT_TRUE(home_.isValid());
    home = home_.path().toStdString() + "/";
    log.SetSink(&sink);
    StartWorkspace(workspace, home_.path().toStdString());
  }

  QTemporaryDir home_;
  std::string home;
  Workspace workspace;
  MessageLog& log = workspace.log;
  CollectingLogSink sink;
};

TEST_F(DocumentTest, StartUpWelcomesThenNamesTheDirectories) {
  ASSERT_GE(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[0], "Welcome to ZAN");
  EXPECT_EQ(sink.lines[1], "   ZAN home directory is " + home);
  EXPECT_EQ(sink.lines[2], "   ZAN working directory is " + home);
  EXPECT_EQ(DirectoryText(workspace.directories.home), home);
  EXPECT_EQ(workspace.lattice.workingDirectory, home);
}

// A failed open must not touch the lattice in memory: one element and one segment stand for it.
TEST_F(DocumentTest, FileThatCannotBeOpenedLeavesTheLatticeAsItWas) {
  LatticeModel& model = workspace.lattice;
  model.definedElements.emplace_back().name = "QF";
  model.segments.emplace_back().name = "RING";
  model.latticeFileName = home + "before.zan";
  const std::filesystem::path directory = std::filesystem::path(home) / "adirectory.zan";
  std::filesystem::create_directory(directory);

  struct Case {
    std::string name;
    OpenResult result;
    std::string line;
  };
  const std::string missing = home + "missing.zan";
  for (const Case& c : {Case{missing, OpenResult::kMissing, " ERROR file " + missing + " does not exist !"},
                        Case{directory.string(), OpenResult::kUnreadable,
                             " ERROR can not read " + directory.string() + " !"}}) {
    sink.lines.clear();
    EXPECT_EQ(OpenLatticeFile(workspace, c.name), c.result);
    EXPECT_EQ(sink.lines, std::vector<std::string>{c.line});
    ASSERT_EQ(model.definedElements.size(), 1u);
    EXPECT_EQ(model.definedElements[0].name, "QF");
    ASSERT_EQ(model.segments.size(), 1u);
    EXPECT_EQ(model.latticeFileName, home + "before.zan");
    EXPECT_EQ(model.workingDirectory, home);
  }
}

TEST_F(DocumentTest, NewKeepsFileNameAndWorkingDirectory) {
  LatticeModel& model = workspace.lattice;
  model.segments.emplace_back().name = "RING";
  model.flags.latticeValid = true;
  model.latticeFileName = home + "ring.zan";
  NewLattice(workspace);
  EXPECT_TRUE(model.segments.empty());
  EXPECT_FALSE(model.flags.latticeValid);
  EXPECT_EQ(model.latticeFileName, home + "ring.zan");
  EXPECT_EQ(model.workingDirectory, home);
}

}  // namespace
}  // namespace zan
