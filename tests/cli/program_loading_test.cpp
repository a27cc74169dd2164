// The zan program as a process: it links no Qt, commands that draw nothing load none, and the
// SVG, PNG and PDF pictures come from the picture module, loaded only when one is asked for;
// without the module a picture command says so and fails while every other command works.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/core/temp_dir.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using zan::testing::ReadText;
using zan::testing::TempDir;

const std::string kExample = std::string(ZAN_SOURCE_DIR) + "/examples/dba_ring.zan";

struct Process {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error, with the dynamic loader's trace when asked for
};

// Runs a shell command line (environment settings, the program, its words), keeping what it
// printed in files of `dir`.
Process RunShell(const TempDir& dir, const std::string& line) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const std::string command = line + " > '" + out.string() + "' 2> '" + err.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

// The loader's trace (LD_DEBUG=libs) names every shared library the process loads.
Process RunTracingLibraries(const TempDir& dir, const std::string& words, const std::string& environment = "") {
  return RunShell(dir, "env LD_DEBUG=libs " + environment + " '" ZAN_PROGRAM "' " + words);
}

bool NamesQt(const std::string& text) { return text.find("libQt6") != std::string::npos; }

TEST(ZanProcess, LinksNoQt) {
  if (std::system("command -v ldd > /dev/null 2>&1") != 0) GTEST_SKIP() << "ldd not installed";
  TempDir dir;
  const Process ldd = RunShell(dir, "ldd '" ZAN_PROGRAM "'");
  ASSERT_EQ(ldd.code, 0) << ldd.err;
  ASSERT_NE(ldd.out.find("libstdc++"), std::string::npos) << ldd.out;  // the list is really there
  EXPECT_FALSE(NamesQt(ldd.out)) << ldd.out;
}

TEST(ZanProcess, CommandsThatDrawNothingLoadNoQt) {
  TempDir dir;
  for (const std::string& words : {std::string("--help"), "check '" + kExample + "'"}) {
    const Process run = RunTracingLibraries(dir, words);
    EXPECT_EQ(run.code, 0) << words << ": " << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    ASSERT_NE(run.err.find("libstdc++"), std::string::npos) << words << ": no loader trace";
    EXPECT_FALSE(NamesQt(run.err)) << words;
    EXPECT_EQ(run.err.find("zan_pictures"), std::string::npos) << words;
  }
}

TEST(ZanProcess, SvgPictureLoadsThePictureModule) {
#ifndef ZAN_PICTURE_MODULE_BUILT
  GTEST_SKIP() << "this build has no picture module (built without Qt)";
#endif
  TempDir dir;
  const fs::path svg = dir / "beta.svg";
  const Process run = RunTracingLibraries(dir, "plot '" + kExample + "' -o '" + svg.string() + "'");
  ASSERT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("zan_pictures.so"), std::string::npos);
  EXPECT_TRUE(NamesQt(run.err));
  EXPECT_NE(ReadText(svg).find("<svg"), std::string::npos);
}

TEST(ZanProcess, WithoutThePictureModuleOnlyPictureCommandsFail) {
  TempDir dir;
  const std::string missing = "ZAN_PICTURE_MODULE='" + (dir / "nowhere" / "zan_pictures.so").string() + "'";
  for (const char* extension : {".svg", ".png", ".pdf"}) {
    const fs::path picture = dir / (std::string("beta") + extension);
    const Process run = RunShell(dir, "env " + missing + " '" ZAN_PROGRAM "' plot '" + kExample + "' -o '" +
                                          picture.string() + "'");
    EXPECT_EQ(run.code, 1) << extension;
    EXPECT_NE(run.err.find("picture module zan_pictures.so was not found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nowhere"), std::string::npos) << run.err;  // says where it looked
    EXPECT_FALSE(fs::exists(picture)) << extension;
  }
  const fs::path wmf = dir / "beta.wmf";
  const Process metafile =
      RunShell(dir, "env " + missing + " '" ZAN_PROGRAM "' plot '" + kExample + "' -o '" + wmf.string() + "'");
  EXPECT_EQ(metafile.code, 0) << metafile.err;
  EXPECT_TRUE(fs::exists(wmf));
  EXPECT_EQ(RunShell(dir, "env " + missing + " '" ZAN_PROGRAM "' check '" + kExample + "'").code, 0);
}

}  // namespace
}  // namespace zan::cli
