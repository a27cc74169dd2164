// The zan program as a process: it links no Qt (nor does zan-mpi) and no pagmo, commands that
// draw nothing load neither, and the SVG, PNG and PDF pictures come from the picture module,
// loaded only when one is asked for; without the module a picture command says so and fails
// while every other command works. The same holds for the optimisation module and zan moga.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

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

bool NamesPagmo(const std::string& text) { return text.find("libpagmo") != std::string::npos; }

// The programs' shared libraries as ldd lists them: no Qt, and no pagmo, whose tables take
// milliseconds to load (the optimisation module brings it when an optimisation runs).
TEST(ZanProcess, ProgramsLinkNeitherQtNorPagmo) {
  if (std::system("command -v ldd > /dev/null 2>&1") != 0) GTEST_SKIP() << "ldd not installed";
  std::vector<std::string> programs{ZAN_PROGRAM};
#ifdef ZAN_MPI_PROGRAM
  programs.push_back(ZAN_MPI_PROGRAM);
#else
  std::cout << "zan-mpi is not checked: this build has no MPI (scripts/install-deps.sh installs Open MPI)\n";
#endif
  TempDir dir;
  for (const std::string& program : programs) {
    const Process ldd = RunShell(dir, "ldd '" + program + "'");
    ASSERT_EQ(ldd.code, 0) << program << ": " << ldd.err;
    ASSERT_NE(ldd.out.find("libstdc++"), std::string::npos) << ldd.out;  // the list is really there
    EXPECT_FALSE(NamesQt(ldd.out)) << program << ":\n" << ldd.out;
    EXPECT_FALSE(NamesPagmo(ldd.out)) << program << ":\n" << ldd.out;
  }
}

TEST(ZanProcess, CommandsThatDrawNothingLoadNoQt) {
  TempDir dir;
  for (const std::string& words : {std::string("--help"), "check '" + kExample + "'"}) {
    const Process run = RunTracingLibraries(dir, words);
    EXPECT_EQ(run.code, 0) << words << ": " << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    ASSERT_NE(run.err.find("libstdc++"), std::string::npos) << words << ": no loader trace";
    EXPECT_FALSE(NamesQt(run.err)) << words;
    EXPECT_FALSE(NamesPagmo(run.err)) << words;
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

// Qt warns on stderr when XDG_RUNTIME_DIR is not set, as on many batch nodes; a picture
// command prints there only its own lines all the same, those it prints with a runtime
// directory of its own.
TEST(ZanProcess, PictureCommandIsQuietWithoutRuntimeDirectory) {
#ifndef ZAN_PICTURE_MODULE_BUILT
  GTEST_SKIP() << "this build has no picture module (built without Qt)";
#endif
  TempDir dir;
  const fs::path runtime = dir / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string plot = "'" ZAN_PROGRAM "' plot '" + kExample + "' -o '" + (dir / "beta.svg").string() + "'";
  const Process with = RunShell(dir, "env XDG_RUNTIME_DIR='" + runtime.string() + "' " + plot);
  ASSERT_EQ(with.code, 0) << with.err;
  const Process without = RunShell(dir, "env -u XDG_RUNTIME_DIR " + plot);
  EXPECT_EQ(without.code, 0);
  EXPECT_EQ(without.err.find("XDG_RUNTIME_DIR"), std::string::npos) << without.err;
  EXPECT_EQ(without.err, with.err);
  EXPECT_NE(ReadText(dir / "beta.svg").find("<svg"), std::string::npos);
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

TEST(ZanProcess, WithoutTheOptimisationModuleMogaSaysSo) {
  TempDir dir;
  const std::string missing = "ZAN_NSGA2_MODULE='" + (dir / "nowhere" / "zan_nsga2.so").string() + "'";
  const Process run = RunShell(dir, "env " + missing + " '" ZAN_PROGRAM "' moga '" + kExample + "' --out '" +
                                        (dir / "study").string() + "'");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("optimisation module zan_nsga2.so was not found"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nowhere"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "study"));
  EXPECT_EQ(RunShell(dir, "env " + missing + " '" ZAN_PROGRAM "' check '" + kExample + "'").code, 0);
}

}  // namespace
}  // namespace zan::cli
