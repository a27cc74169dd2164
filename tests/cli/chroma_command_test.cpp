// "zan chroma": the written lattice's chromaticity by an independent optics run of the file,
// the JSON object, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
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
  // The file keeps every digit of the strengths: the correction's own tolerance, 1e-9.
  const std::vector<double> file = FileChromaticity(out);
  EXPECT_NEAR(file[0], c.x, 1e-9);
  EXPECT_NEAR(file[1], c.y, 1e-9);
  EXPECT_NEAR(xi[0], file[0], 1e-9);
  EXPECT_NEAR(xi[1], file[1], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rings, ChromaCommand,
                         ::testing::Values(Case{"dba", "SF,SD", "1,1", 1, 1}, Case{"dba", "sf,sd", "0,0", 0, 0},
                                           Case{"hmba", "SF2A,SD1A", "1,1", 1, 1},
                                           Case{"hmba", "SF2A,SD1A", "0,0", 0, 0}));

// A FODO ring whose sextupole families are set by variables: SF by MSF alone; SD by MSD or,
// in the second form, by an expression over MSF (so that neither variable can be kept).
std::string SextupoleRing(const std::string& sdStrength) {
  return "{com FODO Ring With Sextupoles com}\n"
         "Energy = 1.5;\n"
         "KF = 1.2;\nMSF = 5.0;\nMSD = -6.0;\n"
         "D1 : Drift, L = 0.4;\n"
         "QF : Quadrupole, L = 0.2, K = KF;\n"
         "QD : Quadrupole, L = 0.2, K = -KF;\n"
         "SF : Sextupole, L = 0.1, K = MSF;\n"
         "SD : Sextupole, L = 0.1, K = " + sdStrength + ";\n"
         "B : Bending, L = 1.0, T = 22.5;\n"
         "CELL : QF, SF, D1, B, D1, SD, QD, D1, B, D1;\n"
         "RING : 4*CELL;\n";
}

// The line of `text` that begins with `start` (without its line end), or "".
std::string LineOf(const std::string& text, const std::string& start) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) {
      std::string line = text.substr(at, end - at);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    at = end + 1;
  }
  return {};
}

TEST(ChromaCommandVariables, AStrengthSetByItsOwnVariableKeepsIt) {
  struct VariableCase {
    std::string sd;
    bool kept;                       // the strengths keep their variables
    std::vector<std::string> notes;  // on stderr
  };
  const VariableCase cases[] = {
      {"MSD", true, {"MSF = ", "(SF)", "MSD = ", "(SD)"}},
      {"-1.2*MSF",
       false,
       {"SF: MSF also feeds SD; its new strength is written as a number",
        "SD: K = -1.2*MSF is an expression, not a single variable; its new strength is written as a number"}},
  };
  for (const VariableCase& c : cases) {
    testing::TempDir dir;
    const fs::path in = dir / "ring.zan", out = dir / "corrected.zan";
    testing::WriteText(in, SextupoleRing(c.sd));
    const ZanRun run =
        RunZanWords({"chroma", in.string(), "--families", "SF,SD", "--target", "1,1", "-o", out.string(), "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const std::string& note : c.notes) EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
    const std::string text = testing::ReadText(out);
    const std::string sf = LineOf(text, "sf "), sd = LineOf(text, "sd "), msf = LineOf(text, "msf ");
    ASSERT_NE(sf, "") << text;
    EXPECT_EQ(sf.find(" k = msf,") != std::string::npos, c.kept) << sf;
    EXPECT_EQ(sd.find(" k = msd,") != std::string::npos, c.kept) << sd;
    EXPECT_EQ(sd.find("msf") == std::string::npos, true) << sd;
    // MSF has the corrected strength where SF keeps it, else its old 5.
    EXPECT_EQ(msf.ends_with("= 5;"), !c.kept) << msf;
    // The title keeps its case; the file's chromaticity is the target.
    EXPECT_NE(text.find("{com FODO Ring With Sextupoles com}"), std::string::npos) << text;
    const std::vector<double> file = FileChromaticity(out);
    EXPECT_NEAR(file[0], 1.0, 1e-9) << c.sd;
    EXPECT_NEAR(file[1], 1.0, 1e-9) << c.sd;
  }
}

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
