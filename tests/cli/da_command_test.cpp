// zan da as a user meets it: the JSON object, an explicit grid, the files of --out, the same
// answer with one and two threads, and wrong usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "tests/cli/ring_file.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

using test::RunZanWords;
using test::ZanRun;
using test::RingFile;
using test::Count;
using testing::TempDir;

TEST(DaCommand, DefaultGridJson) {
  RingFile ring;
  const ZanRun run = RunZanWords({"da", ring.path, "--plane", "xy", "--turns", "50", "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  // rfind with position 0 matches only at the very start, which makes it a prefix test.
  EXPECT_EQ(run.out.rfind("{\"plane\": \"xy\", \"turns\": 50, \"x_mm\": [", 0), 0u) << run.out;
  for (const char* key : {"\"x\": [", "\"y_mm\": [", "\"y\": [", "\"survived\": [\"",
                          "\"surviving_fraction\": ", "\"area_mm2\": ", "\"valid\": true",
                          "\"linear_acceptance\": {\"ax\": "}) {
    EXPECT_NE(run.out.find(key), std::string::npos) << key;
  }
  // 17 rows of 33 cells (the default exponents 5 and 4).
  const size_t first = run.out.find("\"survived\": [\"") + 14;
  // The distance to the closing quote is the row length, 2^5 + 1 = 33.
  EXPECT_EQ(run.out.find('"', first) - first, 33u);
  // 16 separators between strings mean 2^4 + 1 = 17 rows. The count runs to the end of the output,
  // so another list of strings after this one would upset it.
  EXPECT_EQ(Count(run.out.substr(first), "\", \"") + 1, 17u);
  EXPECT_EQ(Count(run.out, "\n"), 1u);
  // 33 * 17 = 561: every cell of the grid has to survive.
  EXPECT_NE(run.err.find("561 of 561 cells"), std::string::npos) << run.err;
}

TEST(DaCommand, ExplicitGridInThePlaneUnits) {
  RingFile ring;
  // The first count of --cells belongs to x and the second to dp/p: 3 points from -1 to 1 mm are 1
  // mm apart, 5 points from -0.5 to 0.5 % are 0.25 % apart.
  const ZanRun run = RunZanWords({"da", ring.path, "--plane", "xdp", "--turns", "64", "--x-range", "-1:1",
                                  "--y-range", "-0.5:0.5", "--cells", "3,5", "--aperture", "40,40",
                                  "--no-element-apertures", "--json"});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  // Each axis appears in the plane's units and again in metres or as a fraction. The survival
  // strings hold one row per dp/p value with one character per x. The area counts a full step for
  // each cell: 15 * 1 mm * 0.25 % = 3.75.
  EXPECT_NE(run.out.find("\"x_mm\": [-1, 0, 1], \"x\": [-0.001, 0, 0.001], "
                         "\"dpp_percent\": [-0.5, -0.25, 0, 0.25, 0.5], \"dpp\": [-0.005, -0.0025, 0, 0.0025, 0.005], "
                         "\"survived\": [\"111\", \"111\", \"111\", \"111\", \"111\"], "
                         "\"surviving_fraction\": 1, \"area_mm_percent\": 3.75"),
            std::string::npos)
      << run.out;
}

TEST(DaCommand, SameAnswerWithOneAndTwoThreads) {
  RingFile ring;
  for (const char* plane : {"xy", "xdp", "ydp"}) {
    const ZanRun one = RunZanWords({"da", ring.path, "--plane", plane, "--turns", "100", "--threads", "1", "--json"});
    const ZanRun two = RunZanWords({"da", ring.path, "--plane", plane, "--turns", "100", "--threads", "2", "--json"});
    ASSERT_EQ(one.code, cli::kExitOk) << one.err;
    // The outputs are compared as text, so even the last printed digit may not depend on how the
    // cells are shared among the threads.
    EXPECT_EQ(one.out, two.out) << plane;
  }
}

TEST(DaCommand, OutWritesPicturesAndCellTable) {
  RingFile ring;
  // The directory does not exist yet and has a space in its name; the command has to create it.
  const std::filesystem::path out = ring.dir / "da out";
  const ZanRun run = RunZanWords({"da", ring.path, "--plane", "ydp", "--turns", "20", "--grid", "2,3",
                                  "--out", out.string()});
  ASSERT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_NE(run.out.find("Surviving fraction"), std::string::npos) << run.out;
  // file_size() throws when the file is missing, so this checks existence as well as content.
  EXPECT_GT(std::filesystem::file_size(out / "ring_dynap_py.wmf"), 0u);
  EXPECT_GT(std::filesystem::file_size(out / "ring_dynap_py.svg"), 0u);
  const std::string table = testing::ReadText(out / "ring_dynap_py.txt");
  EXPECT_EQ(table.rfind("dp/p [%]\tY [mm]\tsurvived\n", 0), 0u) << table;
  // One header line, then one line per cell: 2^2 + 1 = 5 across times 2^3 + 1 = 9 up.
  EXPECT_EQ(Count(table, "\n"), 1u + 5u * 9u);  // exponents 2 (dp/p across) and 3 (y up)
}

// --aperture replaces the element apertures, as in zan track and zan adts: the same run as with
// --no-element-apertures, and a smaller acceptance than the elements' 50 mm.
TEST(DaCommand, ApertureReplacesTheElementApertures) {
  RingFile ring;
  const std::vector<std::string> base = {"da", ring.path, "--plane", "xy", "--turns", "20", "--grid", "2,2", "--json"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> words = base;
    words.insert(words.end(), extra.begin(), extra.end());
    const ZanRun run = RunZanWords(words);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns a
    // string.
    EXPECT_EQ(run.code, cli::kExitOk) << run.err;
    return run.out;
  };
  const std::string global = with({"--aperture", "5,5"});
  // Adding the switch changes nothing once --aperture is given, so the outputs must agree to the
  // character.
  EXPECT_EQ(global, with({"--aperture", "5,5", "--no-element-apertures"}));
  const std::string elements = with({});
  // 6 is the length of the searched key; stod() then stops at the first character that is not part
  // of the number.
  const auto ax = [](const std::string& json) { return std::stod(json.substr(json.find("\"ax\": ") + 6)); };
  // Acceptance goes with the square of the aperture, so about 1/100 is expected and the bound of
  // 1/10 leaves ample room.
  EXPECT_LT(ax(global), ax(elements) / 10.0);  // (5/50)^2 of the element apertures' acceptance
  EXPECT_NE(RunZanWords({"da", "--help"}).out.find("instead of the element"), std::string::npos);
}

TEST(DaCommand, WrongUsage) {
  RingFile ring;
  // The list holds a missing or unknown plane, zero or incomplete counts, --cells without its
  // ranges, a reversed range, a single cell across and a negative aperture.
  const std::vector<std::vector<std::string>> cases = {
      {"da", ring.path},
      {"da", ring.path, "--plane", "xx"},
      {"da", ring.path, "--plane", "xy", "--turns", "0"},
      {"da", ring.path, "--plane", "xy", "--grid", "0,3"},
      {"da", ring.path, "--plane", "xy", "--grid", "3"},
      {"da", ring.path, "--plane", "xy", "--cells", "3,3"},
      {"da", ring.path, "--plane", "xy", "--x-range", "1:-1", "--y-range", "0:1", "--cells", "3,3"},
      {"da", ring.path, "--plane", "xy", "--x-range", "-1:1", "--y-range", "0:1", "--cells", "1,3"},
      {"da", ring.path, "--plane", "xy", "--aperture", "-1,3"},
      {"da", ring.path, "--plane", "xdp", "--range", "0"},
  };
  for (const std::vector<std::string>& words : cases) {
    const ZanRun run = RunZanWords(words);
    EXPECT_EQ(run.code, cli::kExitUsage) << words.back();
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(run.err.empty());
  }
  // A missing lattice file is a user error and not wrong usage, because the words themselves are
  // well formed.
  EXPECT_EQ(RunZanWords({"da", (ring.dir / "none.zan").string(), "--plane", "xy"}).code, cli::kExitUserError);
}

}  // namespace
}  // namespace zan
