// "zan lgb": the optimised bend against the homogeneous one, bad options, and the LGB written
// into a lattice, read back by the optics.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

double Number(const std::string& json, const std::string& key) {
  const std::vector<double> v = test::JsonNumbersFrom(json, key, 0);
  return v.empty() ? std::nan("") : v[0];
}

TEST(LgbCommand, OptimisedBendBeatsTheHomogeneousOneInBothModes) {
  for (const std::string mode : {"half", "suppressor"}) {
    const ZanRun run = RunZanWords({"lgb", "--mode", mode, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const double l = 0.4, h0 = 4 * std::numbers::pi / 180 / l;
    const double factor = mode == "half" ? 8.0 : 3.0;
    EXPECT_NEAR(Number(run.out, "I5_homogeneous") / (factor * std::pow(l, 4) * std::pow(h0, 5) / (12 * std::sqrt(15.0))),
                1.0, 1e-12);
    EXPECT_LT(Number(run.out, "I5"), 0.8 * Number(run.out, "I5_homogeneous"));
    EXPECT_NE(run.out.find("{\"s\": 0, \"ds\": "), std::string::npos);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);  // one JSON object, one line
    EXPECT_EQ(RunZanWords({"lgb", "--mode", mode, "--json"}).out, run.out);  // reproducible
  }
}

TEST(LgbCommand, BadOptionsAreRefused) {
  struct Case {
    std::vector<std::string> words;
    int code;
  };
  for (const Case& c : {Case{{"lgb", "--slices", "0"}, 1}, Case{{"lgb", "--slices", "23"}, 1},
                        Case{{"lgb", "--slices", "2.5"}, 2}, Case{{"lgb", "--length", "0"}, 1},
                        Case{{"lgb", "--angle", "x"}, 2}, Case{{"lgb", "--mode", "full"}, 2},
                        Case{{"lgb", "--into", kExample.string()}, 2}}) {
    const ZanRun run = RunZanWords(c.words);
    EXPECT_EQ(run.code, c.code) << c.words.back() << run.err;
    EXPECT_NE(run.err, "");
  }
}

TEST(LgbCommand, LgbWrittenIntoALatticeGivesTheOptimisersIntegralsInTheOptics) {
  testing::TempDir dir;
  const std::string out = (dir / "ring.zan").string();
  for (const std::string mode : {"suppressor", "half"}) {
    std::filesystem::remove(out);
    const ZanRun run = RunZanWords({"lgb", "--mode", mode, "--json", "--into", kExample.string(), "-o", out,
                                    "--name", "lgb1"});
    ASSERT_EQ(run.code, 0) << run.err;
    const ZanRun optics = RunZanWords({"optics", out, "--segment", "LGB1", "--start", "marker:LGB1OM", "--out",
                                       dir.path().string(), "--table", "json"});
    ASSERT_EQ(optics.code, 0) << optics.err;
    std::ifstream in(dir / "ring_optics.json");
    std::stringstream table;
    table << in.rdbuf();
    const std::string json = table.str();
    const size_t summary = json.find("\"summary\"");
    ASSERT_NE(summary, std::string::npos);
    // The lattice file keeps every digit of the slice lengths and angles: I2 agrees to the
    // rounding of the sums over the slices (measured 2e-12).
    EXPECT_NEAR(test::JsonNumbersFrom(json, "SYNCH_2", summary)[0] / Number(run.out, "I2"), 1.0, 1e-10) << mode;
    // The optics engine also has the bends' own focusing, which the model's drift-like beta
    // leaves out (a few 1e-4 for this 4 degree bend); both integrate each slice exactly.
    EXPECT_NEAR(test::JsonNumbersFrom(json, "SYNCH_5", summary)[0] / Number(run.out, "I5"), 1.0, 5e-4) << mode;
    EXPECT_NEAR(test::JsonNumbersFrom(json, "ANGLE", summary)[0], 4.0, 1e-12);
  }
  // The name is taken now.
  const ZanRun again = RunZanWords({"lgb", "--into", out, "-o", out, "--name", "LGB1"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("LGB1 exists already! Find other name."), std::string::npos);
}

// A name the lattice reader would not read back is refused before anything is written.
TEST(LgbCommand, NamesThatWouldNotReadBackAreRefused) {
  testing::TempDir dir;
  const std::string out = (dir / "out.zan").string();
  for (const char* name : {"a b", "x;y", "1bad", "q,r", "A=B"}) {
    const ZanRun run = RunZanWords({"lgb", "--slices", "2", "--into", kExample.string(), "-o", out, "--name", name});
    EXPECT_EQ(run.code, 1) << name;
    EXPECT_NE(run.err.find("Invalid element/variable/segment name"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out)) << name;
  }
}

// The lattice of --into that cannot be read: the reader's own messages, as every command shows them.
TEST(LgbCommand, UnreadableIntoLatticeShowsTheReadersMessages) {
  testing::TempDir dir;
  const std::string out = (dir / "out.zan").string();
  const std::string broken = (dir / "broken.zan").string();
  testing::WriteText(broken, "Energy = 3;\nQ : Quadrupole, L = 0.2, K = NOPE;\nR : Q, NOWHERE;\n");
  const struct {
    std::string into;
    std::string message;
  } cases[] = {{(dir / "missing.zan").string(), "missing.zan"},
               {dir.path().string(), dir.path().filename().string()},
               {broken, "LATTICE ERROR"}};
  for (const auto& c : cases) {
    const ZanRun run = RunZanWords({"lgb", "--into", c.into, "-o", out});
    EXPECT_EQ(run.code, 1) << c.into;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace zan
