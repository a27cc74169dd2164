// zan orbit and zan coupling, run in-process: the JSON of the orbit statistics before and after
// correction, reproducible errors, refusals, and the coupling text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/json_text.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/studies/orbit/device_ring.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using zan::testing::TempDir;
using zan::testing::WriteText;

// Runs zan orbit and zan coupling on small lattices written to a temporary directory and judges
// them by exit code, stdout and stderr. The orbit tests use the rings of device_ring.h, once
// corrected and uncorrected with the same seed, and once under two sets of device names. JsonValue
// picks single numbers out of the JSON by text search from a given offset; an absent key records a
// failure and gives 0.
double JsonValue(const std::string& json, const std::string& key, size_t from = 0) {
  // The first match at or after `from` wins, which is how a key present in both "before" and
  // "after" is told apart. The pattern demands exactly one blank after the colon.
  const size_t at = json.find("\"" + key + "\": ", from);
  EXPECT_NE(at, std::string::npos) << key;
  // The 4 covers two quotes, the colon and the blank; std::stod then stops at the first character
  // that is not part of the number. Without the test for npos the sum would wrap round to a small
  // offset and read unrelated text.
  return at == std::string::npos ? 0.0 : std::stod(json.substr(at + key.size() + 4));
}

TEST(OrbitCommand, CorrectsTheFodoRingAndRepeatsItsErrors) {
  TempDir tmp;
  const fs::path lattice = tmp.path() / "ring.zan";
  WriteText(lattice, test::kFodoRing);
  const std::vector<std::string> words = {"orbit", lattice.string(), "--seed", "3", "--element-dx", "100",
                                          "--element-dy", "100", "--correct", "--json"};
  const test::ZanRun run = RunZanWords(words);
  ASSERT_EQ(run.code, 0) << run.err;
  // rfind with position 0 can match only at the start, so this also proves that nothing is printed
  // ahead of the JSON.
  EXPECT_EQ(run.out.rfind("{\"before\": {\"x_rms_mm\": ", 0), 0u) << run.out;
  EXPECT_NE(run.err.find("a horizontal and a vertical corrector are put after each of its 4 monitors"), std::string::npos)
      << run.err;
  // Serves as the search offset for the corrected values; a search from 0 finds those of "before",
  // which is printed first.
  const size_t after = run.out.find("\"after\": {");
  ASSERT_NE(after, std::string::npos);
  for (const char* p : {"x", "y"}) {
    const double before = JsonValue(run.out, std::string(p) + "_rms_mm");
    EXPECT_GT(before, 0.0);
    // Correction has to win at least a factor of ten: an rms of 0.5 mm before must end below 0.05
    // mm.
    EXPECT_LT(JsonValue(run.out, std::string(p) + "_rms_mm", after), before / 10.0);
  }
  EXPECT_GT(JsonValue(run.out, "x_rms_mrad"), 0.0);
  EXPECT_NE(run.out.find("\"singular_values\": {\"x\": [", after), std::string::npos);
  // The singular values of each plane from the largest down.
  const Json singular = Json::parse(run.out)["singular_values"];
  for (const char* p : {"x", "y"}) {
    const std::vector<double> w = singular[p].get<std::vector<double>>();
    // A list of one value is sorted whatever it holds, so the order check below needs at least
    // two.
    EXPECT_GT(w.size(), 1u) << p;
    EXPECT_TRUE(std::is_sorted(w.rbegin(), w.rend())) << p << " " << singular[p].dump();
  }
  // The same words, seed included, must give the same output byte for byte.
  EXPECT_EQ(RunZanWords(words).out, run.out);

  // Without --correct: no "after", no correctors added.
  const test::ZanRun plain = RunZanWords({"orbit", lattice.string(), "--seed", "3", "--element-dx", "100", "--json"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"after\": null"), std::string::npos);
  // This run has no --element-dy, so only the text ahead of the first "y_rms_mm" can be compared.
  // Its equality shows that neither the vertical errors nor the added correctors change the
  // horizontal orbit before correction.
  EXPECT_EQ(plain.out.substr(0, plain.out.find("\"y_rms_mm\"")), run.out.substr(0, run.out.find("\"y_rms_mm\"")));

  const test::ZanRun text = RunZanWords({"orbit", lattice.string(), "--element-dx", "100", "--correct"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("after correction"), std::string::npos);
  EXPECT_NE(text.out.find("correction: "), std::string::npos);
}

TEST(OrbitCommand, LostOrbitAndBadOptionsAreRefused) {
  TempDir tmp;
  const fs::path lattice = tmp.path() / "ring.zan";
  WriteText(lattice, test::kFodoRing);
  // The option values are acceptable in themselves and the failure comes from the computation,
  // hence exit 1 and not the 2 of the refusals below.
  const test::ZanRun lost = RunZanWords({"orbit", lattice.string(), "--quad-dx", "1e12", "--cut", "1"});
  EXPECT_EQ(lost.code, 1);
  EXPECT_NE(lost.err.find("no closed orbit exists for these errors"), std::string::npos) << lost.err;
  EXPECT_TRUE(lost.out.empty());
  // The lattice exists and is readable here, so exit 2 can only come from the option value.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--seed", "1.5"}, {"--quad-dx", "abc"}, {"--singular-values", "0,2"},
        {"--iterations", "0"}, {"--cut", "nan"}}) {
    std::vector<std::string> words = {"orbit", lattice.string()};
    words.insert(words.end(), bad.begin(), bad.end());
    EXPECT_EQ(RunZanWords(words).code, 2) << bad[0];
  }
  EXPECT_NE(RunZanWords({"orbit", "--help"}).out.find("--girder-dx"), std::string::npos);
}

// Monitors and correctors named BPM, HC and VC (one element at every position) correct exactly
// as the same ring named MON, CH and CV, truncated or with all singular values.
TEST(OrbitCommand, CorrectsByElementKindWhateverTheNames) {
  TempDir tmp;
  const fs::path named = tmp.path() / "named.zan";
  const fs::path renamed = tmp.path() / "renamed.zan";
  WriteText(named, test::DeviceRing("BPM", "HC", "VC"));
  WriteText(renamed, test::DeviceRing("MON", "CH", "CV"));
  // The empty list adds no words and leaves the command at its default, all singular values; the
  // other keeps 5 in each plane.
  for (const std::vector<std::string>& kept : {std::vector<std::string>{}, {"--singular-values", "5,5"}}) {
    std::vector<std::string> words = {"orbit", named.string(), "--seed", "7", "--quad-dx", "30", "--quad-dy", "30", "--correct"};
    words.insert(words.end(), kept.begin(), kept.end());
    const test::ZanRun a = RunZanWords(words);
    // Only the lattice path changes between the two runs, so a difference in output could come
    // only from the names. Equal text also means that the path is not printed on stdout.
    words[1] = renamed.string();
    const test::ZanRun b = RunZanWords(words);
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err.find("zan orbit:"), std::string::npos) << a.err;  // no note, no error
    if (kept.empty()) {
      EXPECT_NE(a.out.find("correction: zeroed!"), std::string::npos) << a.out;
    }
  }
}

TEST(CouplingCommand, PrintsTheAnalysis) {
  TempDir tmp;
  const fs::path lattice = tmp.path() / "sol.zan";
  // The solenoid is what couples the planes; drifts and upright quadrupoles leave x and y
  // independent.
  WriteText(lattice, "D: Drift, L = 1.0; QF: Quadrupole, L = 0.2, K = 1.8; QD: Quadrupole, L = 0.2, K = -1.6;"
                     "SO: Solenoid, L = 0.5, K = 0.05; C: D, QF, D, QD, SO, D;");
  const test::ZanRun run = RunZanWords({"coupling", lattice.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Transfer Matrix\n", 0), 0u);
  EXPECT_NE(run.out.find("tune, beta, alfa for the 2 modes:\n"), std::string::npos);
  EXPECT_NE(run.out.find("second solution: \n"), std::string::npos);
  EXPECT_EQ(RunZanWords({"coupling", (tmp.path() / "missing.zan").string()}).code, 1);
}

}  // namespace
}  // namespace zan::cli
