// "zan touschek": its JSON object against the library's study, the sample table and the ZAPLAT
// file, the tracked acceptance on two threads, and bad options.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"
#include "core/text/format.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;

// Runs "zan touschek" in-process and checks its exit code, both output streams and the files it
// leaves in a temporary directory. The first test computes the same study directly with the
// library and compares the numbers one by one. The others compare two runs with each other, or
// look for the messages and nulls that stand in for a result. Lines and Words cut the text tables
// into rows and columns, so that the tests can address them by index.
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits at any run of whitespace, so column padding yields no empty words and an index means the
// same column whatever the widths.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(TouschekCommand, JsonHoldsTheStudyOfTheLibraryAndTheFiles) {
  zan::testing::TempDir dir;
  const ZanRun run = RunZanWords({"touschek", kExample.string(), "--current", "100", "--harmonic", "300",
                                  "--bunches", "300", "--voltage", "1.5", "--ds", "0.05", "--coupling", "2",
                                  "--pressure", "2", "--gas-z", "7", "--gas-n", "2", "--out",
                                  dir.path().string(), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  LatticeModel model;
  ASSERT_TRUE(test::ReadAndExpand(kExample, model));
  TouschekInputs in;
  // No option sets the energy, so the expected study takes it from the expanded lattice. Each of
  // the other inputs repeats an option of the command line above; change both together, or two
  // different studies are compared.
  in[kTouschekEnergy] = model.glob.energy;
  in[kTouschekCurrent] = 100;
  in[kTouschekHarmonic] = 300;
  in[kTouschekBunches] = 300;
  in[kTouschekVoltage] = 1.5;
  in[kTouschekDs] = 0.05;
  in[kTouschekCoupling] = 2;
  in[kTouschekPressure] = 2;
  in[kTouschekGasZ] = 7;
  in[kTouschekGasN] = 2;
  const TouschekStudy study(model, in);
  const auto outputs = study.Outputs();
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Outputs() and kTouschekOutputs share their index, and the label is the key in the JSON. The
    // size check below stops the test before v[0] could be read from an empty vector.
    const std::vector<double> v = test::JsonNumbersAt(run.out, {"outputs", std::string(kTouschekOutputs[i].label)});
    ASSERT_EQ(v.size(), 1u) << kTouschekOutputs[i].label;
    // This comparison allows only a few units in the last place, so the JSON has to print close to
    // the full precision of a double. Rounding to six digits, say, would fail here.
    EXPECT_DOUBLE_EQ(v[0], outputs[i]) << kTouschekOutputs[i].label;
  }
  EXPECT_DOUBLE_EQ(test::JsonNumbers(run.out, "lifetime_linear_h").at(0), study.Lifetimes().totalLinearHours);
  // The run above has no --track, so there is no tracked acceptance to compute the dynamic
  // lifetimes from, and they must be null instead of zero.
  EXPECT_NE(run.out.find("\"lifetime_dynamic_h\": null"), std::string::npos);
  EXPECT_NE(run.out.find("\"touschek_dynamic_h\": null"), std::string::npos);
  // The library keeps this lifetime in seconds, the JSON gives it in hours.
  EXPECT_DOUBLE_EQ(test::JsonNumbers(run.out, "gas_elastic_h").at(0), study.Lifetimes().elastic / 3600);
  size_t count = 0;
  for (size_t at = run.out.find("\"ma_lin\""); at != std::string::npos; at = run.out.find("\"ma_lin\"", at + 1)) ++count;
  EXPECT_EQ(count, study.Samples().size());

  const std::vector<std::string> table = Lines(test::ReadText(dir / "dba_ring_touschek.txt"));
  // The three extra lines are the heading, the rule below it and the closing rule. The first
  // sample is therefore at index 2.
  ASSERT_EQ(table.size(), study.Samples().size() + 3);
  EXPECT_EQ(table[0].rfind("#     s      betax", 0), 0u);
  EXPECT_EQ(table[1], "# " + std::string(186, '-'));
  EXPECT_EQ(table.back(), table[1]);
  const std::vector<std::string> first = Words(table[2]);
  ASSERT_EQ(first.size(), 17u);
  EXPECT_EQ(first[0], "0.0000E+00");
  // The table holds rounded numbers, so the tolerance is relative. A mantissa with four decimals,
  // as in the first column, is off by at most 5e-5 of the value, half of what is allowed.
  EXPECT_NEAR(std::stod(first[9]), study.Samples()[0].maLin, 1e-4 * study.Samples()[0].maLin);

  const std::vector<std::string> zaplat = Lines(test::ReadText(dir / "dba_ring_zaplat.dat"));
  ASSERT_GE(zaplat.size(), 3u);
  // The first line holds the number of points, a comma and the circumference; stoi stops at the
  // comma. One line per point follows after this line and the lattice path, hence points + 2
  // below.
  const int points = std::stoi(zaplat[0]);
  EXPECT_EQ(zaplat.size(), static_cast<size_t>(points) + 2);
  EXPECT_LE(points, 400);
  // Compared as text from just behind the comma and its blank, so the width and the six decimals
  // count as well as the value.
  EXPECT_EQ(zaplat[0].substr(zaplat[0].find(", ") + 2), FormatFixed(study.Beam().circumference, 15, 6));
  EXPECT_EQ(zaplat[1], fs::absolute(kExample).string());
  EXPECT_EQ(Words(zaplat[2]).size(), 8u);
  EXPECT_EQ(zaplat[2].substr(zaplat[2].size() - 5), "  0.0");
}

TEST(TouschekCommand, TrackedAcceptanceIsTheSameOnOneAndTwoThreads) {
  zan::testing::TempDir dir;
  std::vector<std::string> words = {"touschek", kExample.string(), "--voltage", "1.5", "--harmonic", "300",
                                    "--ds", "0.2", "--turns", "30", "--dpp-resolution", "0.05", "--track",
                                    "--out", dir.path().string(), "--json", "--threads"};
  words.push_back("1");
  const ZanRun one = RunZanWords(words);
  // "--threads" has to stay the last option in the list, because its value is appended and then
  // overwritten through back(). That way the two runs differ in the thread count alone.
  words.back() = "2";
  const ZanRun two = RunZanWords(words);
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(two.code, 0) << two.err;
  // The whole text must agree, down to the last digit and the order of the samples, so no result
  // may depend on which thread finishes first.
  EXPECT_EQ(one.out, two.out);
  EXPECT_GT(test::JsonNumbers(one.out, "touschek_dynamic_h").at(0), 0.0);
  EXPECT_GT(test::JsonNumbers(one.out, "lifetime_dynamic_h").at(0), 0.0);
  EXPECT_EQ(one.out.find("\"ma_pos\": null"), std::string::npos);
}

TEST(TouschekCommand, BadOptionsAndTheTextTable) {
  zan::testing::TempDir dir;
  const std::string out = dir.path().string();
  // Exit code 2 stands for wrong usage and 1 for a lattice that cannot be read. A coupling of 300
  // is no error: the command warns, goes on with 100 and exits with 0.
  const struct {
    std::vector<std::string> words;
    int code;
    std::string message;
  } cases[] = {
      {{"touschek", kExample.string(), "--current", "lots", "--voltage", "1.5", "--harmonic", "300", "--out", out},
       2, "--current needs a number"},
      {{"touschek", kExample.string(), "--threads", "-3", "--voltage", "1.5", "--harmonic", "300", "--out", out},
       2, "--threads needs a whole number"},
      {{"touschek", kExample.string(), "--voltage", "1.5", "--out", out}, 2, "--voltage and --harmonic are required"},
      {{"touschek", (dir / "missing.zan").string(), "--voltage", "1.5", "--harmonic", "300", "--out", out}, 1, ""},
      {{"touschek", kExample.string(), "--coupling", "300", "--voltage", "1.5", "--harmonic", "300", "--out", out},
       0, "outside its range; 100 is used"},
  };
  for (const auto& c : cases) {
    const ZanRun run = RunZanWords(c.words);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Without --out the table goes beside the lattice file, and no ZAPLAT file is written.
  fs::copy_file(kExample, dir / "ring.zan");
  // The lattice is a copy in the temporary directory, since a run on the example itself would
  // leave its table in the source tree.
  const ZanRun run = RunZanWords({"touschek", (dir / "ring.zan").string(), "--voltage", "1.5", "--harmonic", "300"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "ring_touschek.txt"));
  EXPECT_FALSE(fs::exists(dir / "ring_zaplat.dat"));
  EXPECT_NE(run.out.find("Touschek scattering T [h]"), std::string::npos);
  EXPECT_NE(run.out.find("T dynamic [h]                    -"), std::string::npos);
}

// Impossible results are never printed: no periodic solution, no length or no RF bucket end the
// command with exit 1 and the reason; a bucket beyond the formulas' range gives warnings and
// lifetimes that are positive numbers or null.
TEST(TouschekCommand, NoResultWithoutBucketOrPeriodicSolution) {
  zan::testing::TempDir dir;
  std::string unstable = test::kFodoRing;
  // The eight characters of "KF = 1.2" are replaced, and as QF uses KF and QD uses -KF, both
  // quadrupoles become ten times stronger. If kFodoRing no longer held this exact text, find would
  // return npos and replace would throw.
  unstable.replace(unstable.find("KF = 1.2"), 8, "KF = 12.0");
  zan::testing::WriteText(dir / "unstable.zan", unstable);
  zan::testing::WriteText(dir / "point.zan", "M : Marker;\nRING : M;\n");
  const std::string out = dir.path().string();
  // 100 MV at harmonic number 1 on the example: a bucket height of some 270 %.
  const struct {
    std::string lattice, voltage, harmonic;
    int code;
    std::string message;
  } cases[] = {
      {kExample.string(), "0.01", "300", 1,
       "zan touschek: no RF bucket: the voltage 0.01 MV is below the energy loss per turn "},
      {(dir / "unstable.zan").string(), "1.5", "300", 1, "zan touschek: no periodic solution at dp/p = 0\n"},
      {(dir / "point.zan").string(), "1.5", "300", 1, "zan touschek: the lattice has zero length\n"},
      {kExample.string(), "100", "1", 0, "zan touschek: warning: the RF bucket height "},
  };
  for (const auto& c : cases) {
    const ZanRun run =
        RunZanWords({"touschek", c.lattice, "--voltage", c.voltage, "--harmonic", c.harmonic, "--out", out});
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A failed run must leave standard output empty, so that no partial table can be taken for a
    // result. The search for impossible numbers applies only to runs that print one.
    if (c.code != 0) {
      EXPECT_EQ(run.out, "");
      continue;
    }
    // The line break is part of the search, so only a value at the end of a line counts and a word
    // that merely contains "inf" does not. Both cases are tried because printf writes "nan" for %f
    // and "NAN" for %F or %E.
    for (const char* impossible : {"NAN", "nan", "INF", "inf"}) {
      EXPECT_EQ(run.out.find(std::string(impossible) + "\n"), std::string::npos) << run.out;
    }
  }
  const ZanRun json = RunZanWords({"touschek", kExample.string(), "--voltage", "100", "--harmonic", "1", "--out",
                                   out, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  // With the same extreme bucket one lifetime has to be null while the three below remain positive
  // numbers: null replaces the single value, not the whole result.
  EXPECT_NE(json.out.find("\"gas_bremsstrahlung_h\": null"), std::string::npos) << json.out.substr(0, 1000);
  for (const char* key : {"lifetime_linear_h", "touschek_linear_h", "gas_elastic_h"}) {
    const std::vector<double> v = test::JsonNumbers(json.out, key);
    ASSERT_EQ(v.size(), 1u) << key;
    EXPECT_GT(v[0], 0.0) << key;
  }
}

}  // namespace
}  // namespace zan
