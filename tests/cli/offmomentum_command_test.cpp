// "zan offmomentum": its JSON object against the momentum scan of the library, failed points,
// the table, and bad options.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "optics/momentum/momentum_scan.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";
// Data outside the examples; the test that uses it is skipped when the lattice is not there.
const fs::path kShared = ZAN_SHARED_DIR;

TEST(OffmomentumCommand, JsonHoldsTheScanOfTheLibrary) {
  // 8 steps over -1 % to 1 % are 9 points, 0.25 % apart.
  const ZanRun run = RunZanWords({"offmomentum", kExample.string(), "--range", "1", "--steps", "8",
                                  "--fit", "3", "--threads", "1", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  LatticeModel model;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  // The order matters: expansion works on the model that reading has filled, and && keeps it from
  // running when reading failed.
  ASSERT_TRUE(ReadLatticeFile(kExample, model, log) && ExpandLattice(model, log));
  MomentumScanOptions o;
  // The option and this field are in percent while the JSON gives dp/p as a fraction, so 1 here
  // appears as -0.01 at the first point.
  o.rangePercent = 1.0;
  o.steps = 8;
  const MomentumScan scan = RunMomentumScan(model, o);

  const std::vector<double> dpp = test::JsonNumbers(run.out, "dpp");
  ASSERT_EQ(dpp.size(), 9u);
  EXPECT_DOUBLE_EQ(dpp.front(), -0.01);
  // Index 4 is the middle of the 9 points and must be exactly 0, not a small remainder of adding
  // up steps.
  EXPECT_EQ(dpp[4], 0.0);
  const std::vector<double> qx = test::JsonNumbersAt(run.out, {"quantities", "Qx"});
  const std::vector<double> bigQx = test::JsonNumbersAt(run.out, {"quantities", "QX"});
  const std::vector<double> x = test::JsonNumbersAt(run.out, {"quantities", "X"});
  ASSERT_EQ(qx.size(), 9u);
  ASSERT_EQ(x.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    ASSERT_TRUE(scan.valid[i]);
    // Tunes have no unit to convert, so the printed number must read back as the very same double.
    EXPECT_EQ(qx[i], scan.values[i][kMomQx]);
    EXPECT_EQ(bigQx[i], qx[i]);
    // The library value is divided by 1000 to get metres, and that may cost a last digit, hence
    // the looser comparison.
    EXPECT_DOUBLE_EQ(x[i], scan.values[i][kMomX] / 1000.0);  // SI: m
  }
  const std::vector<double> fit = test::JsonNumbersAt(run.out, {"fits", "Qy"});
  // The library's coefficients go through the same conversion to SI units that the JSON is
  // expected to have had; order 3 gives 4 of them, the constant included.
  const std::vector<double> want = FitToSi(FitMomentumQuantity(scan, kMomQy, 3), kMomQy);
  ASSERT_EQ(fit.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(fit[k], want[k]) << k;
  EXPECT_NE(run.out.find("\"failed\": []"), std::string::npos);
}

TEST(OffmomentumCommand, FailedPointsAreListedAndNull) {
  const fs::path lattice = kShared / "lattices" / "dba.zan";
  if (!fs::exists(lattice)) GTEST_SKIP() << "shared lattices not found under " << kShared;
  // 12 steps over -3 % to 3 % are 13 points, 0.5 % apart, of which only the last, at 3 %, has no
  // solution.
  const ZanRun run = RunZanWords({"offmomentum", lattice.string(), "--range", "3", "--steps", "12", "--json"});
  // Single failed points do not fail the command.
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<double> failed = test::JsonNumbers(run.out, "failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_DOUBLE_EQ(failed[0], 0.03);
  const std::vector<double> qx = test::JsonNumbersAt(run.out, {"quantities", "Qx"});
  ASSERT_EQ(qx.size(), 13u);
  // The reader turns the null into NaN. A failed point keeps its place in the list, so entry i
  // still belongs to dpp entry i.
  EXPECT_TRUE(std::isnan(qx.back()));
  EXPECT_TRUE(std::isfinite(qx.front()));
}

TEST(OffmomentumCommand, TableHasOneRowPerPointAndTheFits) {
  const ZanRun run = RunZanWords({"offmomentum", kExample.string(), "--steps", "1", "--fit", "1"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("dp/p[%]"), std::string::npos);
  // No --range is given, so the rows at -3.000 and 3.000 also pin the default range. The line
  // break in front ties the match to the start of a row.
  EXPECT_NE(run.out.find("\n   -3.000 "), std::string::npos);
  EXPECT_NE(run.out.find("\n    3.000 "), std::string::npos);
  EXPECT_NE(run.out.find("\nAmpX"), std::string::npos);
}

TEST(OffmomentumCommand, OutWritesTheTuneTextFile) {
  testing::TempDir dir;
  // Three points, one of them at 3 % without solution: a straight line through the other two.
  const ZanRun run = RunZanWords({"offmomentum", kExample.string(), "--steps", "2", "--fit", "1", "--out", dir.path().string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The name is made from the lattice file's name without its extension.
  std::ifstream in(dir.path() / "dba_ring_momentum_1.txt");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "#  dp [%] QX,QY ");
  EXPECT_EQ(second.substr(0, 7), "-3.000 ");
  // A directory that cannot be made, even by root: its parent is a plain file.
  const std::filesystem::path blocked = dir.path() / "plain_file" / "out";
  // The unnamed stream is closed at the end of this statement, so the plain file is there before
  // the command tries to make a directory below it.
  std::ofstream(dir.path() / "plain_file") << "x";
  const ZanRun bad = RunZanWords({"offmomentum", kExample.string(), "--out", blocked.string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("cannot make the output directory " + blocked.string()), std::string::npos) << bad.err;
}

// An order the points can never carry is wrong usage; an order more points failed for than the
// fit can spare gives the scan without fits, writes nothing and exits 1.
TEST(OffmomentumCommand, FitOrdersAboveThePointsAreRefused) {
  // 4 steps are 5 points, which carry order 4 at most. This is known from the options alone, hence
  // exit 2 and no output.
  const ZanRun many = RunZanWords({"offmomentum", kExample.string(), "--fit", "12", "--steps", "4"});
  EXPECT_EQ(many.code, 2);
  EXPECT_NE(many.err.find("a fit of order 12 needs at least 13 points; the scan has 5 (order at most 4)"),
            std::string::npos)
      << many.err;
  EXPECT_TRUE(many.out.empty());
  // The limit itself is allowed: order 4 needs all 5 points, and the narrow range of 0.5 % lets
  // each of them have a solution.
  EXPECT_EQ(RunZanWords({"offmomentum", kExample.string(), "--fit", "4", "--steps", "4", "--range", "0.5"}).code, 0);

  testing::TempDir dir;
  // The options are valid, but at up to 60 % too few points have a solution, which shows only
  // after the scan has run.
  const ZanRun failed = RunZanWords({"offmomentum", kExample.string(), "--fit", "4", "--steps", "4", "--range", "60",
                                     "--out", dir.path().string(), "--json"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find("no fit: a fit of order 4 needs at least 5 points with a solution;"), std::string::npos)
      << failed.err;
  // The keys of the fits stay in the JSON with null, so a reader finds the same structure with or
  // without a fit.
  EXPECT_NE(failed.out.find("\"fits\": {\"QX\": null, \"Qx\": null,"), std::string::npos) << failed.out;
  EXPECT_FALSE(test::JsonNumbers(failed.out, "failed").empty());
  EXPECT_FALSE(fs::exists(dir.path() / "dba_ring_momentum_1.txt"));
  const ZanRun table = RunZanWords({"offmomentum", kExample.string(), "--fit", "4", "--steps", "4", "--range", "60"});
  // The table form must fail in the same way, with the heading of the fits left out.
  EXPECT_EQ(table.code, 1);
  EXPECT_EQ(table.out.find("Fit of order"), std::string::npos) << table.out;
}

TEST(OffmomentumCommand, BadOptionsAreUsageErrors) {
  // Each case is one option and its value; the loop relies on that order, as it looks for the
  // option's name in the error text.
  const std::vector<std::vector<std::string>> cases = {
      {"--range", "0"}, {"--range", "x"}, {"--steps", "-1"}, {"--fit", "13"}, {"--threads", "a"}};
  for (const auto& c : cases) {
    std::vector<std::string> words = {"offmomentum", kExample.string()};
    words.insert(words.end(), c.begin(), c.end());
    const ZanRun run = RunZanWords(words);
    EXPECT_EQ(run.code, 2) << c[0] << " " << c[1];
    EXPECT_NE(run.err.find(c[0]), std::string::npos) << run.err;
  }
  // A lattice that cannot be read is a failed run and not wrong usage, so the code is 1 here.
  EXPECT_EQ(RunZanWords({"offmomentum", "/nonexistent/x.zan"}).code, 1);
}

}  // namespace
}  // namespace zan
