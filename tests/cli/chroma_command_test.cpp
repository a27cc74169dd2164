// "zan chroma": the written lattice's chromaticity by an independent optics run of the file,
// the JSON object, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"
#include "tests/ring_chromaticity.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;

const fs::path kShared = ZAN_SHARED_DIR;

// Ring chromaticities of the file with the sextupole kicks on.
std::vector<double> FileChromaticity(const fs::path& file) {
  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  EXPECT_TRUE(ReadLatticeFile(file, model, log));
  const auto [x, y] = test::RingChromaticityWithKicks(model);
  return {x, y};
}

struct Case {
  const char* lattice;
  const char* families;
  const char* target;
  double x, y;
};

class ChromaCommand : public ::testing::TestWithParam<Case> {};

TEST_P(ChromaCommand, WrittenLatticeHasTheTargetChromaticity) {
  const Case& c = GetParam();
  const fs::path lattice = kShared / "lattices" / (std::string(c.lattice) + ".zan");
  if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << kShared;
  testing::TempDir dir;
  const fs::path out = dir.path() / "corrected.zan";
  const ZanRun run = RunZanWords(
      {"chroma", lattice.string(), "--families", c.families, "--target", c.target, "-o", out.string(), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(run.out.starts_with("{\"families\": {")) << run.out;
  const std::vector<double> xi = test::JsonNumbers(run.out, "chromaticity");
  ASSERT_EQ(xi.size(), 2u);
  // The file's strengths carry six decimals, which limits the chromaticity to a few 1e-6.
  const std::vector<double> file = FileChromaticity(out);
  EXPECT_NEAR(file[0], c.x, 2e-6);
  EXPECT_NEAR(file[1], c.y, 2e-6);
  EXPECT_NEAR(xi[0], file[0], 1e-9);
  EXPECT_NEAR(xi[1], file[1], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rings, ChromaCommand,
                         ::testing::Values(Case{"dba", "SF,SD", "1,1", 1, 1}, Case{"dba", "sf,sd", "0,0", 0, 0},
                                           Case{"hmba", "SF2A,SD1A", "1,1", 1, 1},
                                           Case{"hmba", "SF2A,SD1A", "0,0", 0, 0}));

TEST(ChromaCommandErrors, RefusesWithExitOne) {
  const fs::path lattice = kShared / "lattices" / "dba.zan";
  if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << kShared;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"NOSUCH,SD"}, "NOSUCH: no such element"},
      {{"QF,SD"}, "QF is not a sextupole family"},
      {{"SF,SF"}, "Chromaticity correction impossible with families SF and SF."},
  };
  for (const auto& [families, message] : cases) {
    const ZanRun run = RunZanWords({"chroma", lattice.string(), "--families", families[0]});
    EXPECT_EQ(run.code, 1) << families[0];
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  for (const char* bad : {"SF", "SF,SD,SX", ","}) {
    EXPECT_EQ(RunZanWords({"chroma", lattice.string(), "--families", bad}).code, 2) << bad;
  }
  EXPECT_EQ(RunZanWords({"chroma", lattice.string(), "--families", "SF,SD", "--target", "1,x"}).code, 2);
}

}  // namespace
}  // namespace zan
