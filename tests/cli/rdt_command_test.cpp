// "zan rdt": the JSON object and the table of the 26 terms, against the shared reference ring
// and the library, and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/json_text.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;

// Runs zan rdt and checks its two outputs, the JSON object and the table, which list the same 26
// terms in the same order: term t has "index" t in the JSON and stands on line t + 2 of the table.
// The first test compares values with the shared reference ring and is skipped when those files
// are absent; the others use the example ring or a lattice written on the spot. TermMember reads
// one number of one term, and Lines splits the table into rows.
const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";
const fs::path kShared = ZAN_SHARED_DIR;

// A member of the term object with the given index in the JSON output.
double TermMember(const std::string& json, int index, const std::string& key) {
  // The comma after the number keeps index 2 from matching 20 to 25.
  const size_t at = json.find("{\"index\": " + std::to_string(index) + ",");
  // NaN fails each comparison made with it, so a missing term cannot pass as a value.
  if (at == std::string::npos) return std::nan("");
  const std::vector<double> v = test::JsonNumbersFrom(json, key, at);
  return v.empty() ? std::nan("") : v[0];
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // std::getline gives no extra empty line after a final newline, so the size of the result is the
  // number of printed lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RdtCommand, JsonOfTheSharedRingAgreesWithTheReference) {
  const fs::path lattice = kShared / "lattices" / "hmba.zan";
  const fs::path json = kShared / "reference" / "hmba_nonlinear.json";
  if (!fs::exists(lattice) || !fs::exists(json)) GTEST_SKIP() << "shared reference data not found under " << kShared;
  const std::string ref = testing::ReadText(json);
  // --second-order is needed for the checks of terms 12 and 15 below; the table test, which runs
  // without it, finds both at 0.
  const ZanRun run = RunZanWords({"rdt", lattice.string(), "--second-order", "--chromaticity-fit", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  // One object on stdout and nothing else; the progress lines went to stderr.
  ASSERT_TRUE(run.out.starts_with("{\"periods\": 32, ")) << run.out;
  EXPECT_TRUE(run.out.ends_with("]}\n"));
  EXPECT_NE(run.err.find("24 sext.kicks from 6 sextupoles and 0 combined families"), std::string::npos) << run.err;
  EXPECT_NEAR(test::JsonNumber(run.out, "qy"), test::JsonNumbersAt(ref, {"rdt", "one_period_tunes"})[1], 1e-6);
  for (int t = 0; t < 26; ++t) EXPECT_NE(run.out.find("{\"index\": " + std::to_string(t) + ","), std::string::npos) << t;
  // Together with the loop above this fixes the range of indices at 0 to 25.
  EXPECT_EQ(run.out.find("{\"index\": 26,"), std::string::npos);
  EXPECT_NE(run.out.find("\"name\": \"dQxy,yx\""), std::string::npos);
  EXPECT_NE(run.out.find("\"name\": \"2Qx-2Qy H20020\""), std::string::npos);
  EXPECT_NE(run.out.find("\"name\": \"Sum (b3L)^2\""), std::string::npos);

  const double rel = test::JsonNumber(ref, "rdt_geometric_rel_of_abs");
  const double h21000 = test::JsonNumberAt(ref, {"rdt", "ring", "h21000", "sextupoles", "abs"});
  // The tolerance is relative and comes from the reference file: it is the stated fraction of the
  // reference modulus.
  EXPECT_NEAR(TermMember(run.out, 2, "abs"), h21000, rel * h21000);
  const double qxx = test::JsonNumberAt(ref, {"adts", "zan_formula_terms_12_14_per_2J", "dQx_d2Jx"});
  // A tolerance must be positive whatever the sign of the tune shift, hence the modulus of qxx.
  EXPECT_NEAR(TermMember(run.out, 12, "re"), qxx, 1e-4 * std::abs(qxx));
  const std::vector<double> lin = test::JsonNumbersAt(ref, {"analytic_linear_chromaticity", "with_sextupoles"});
  // An absolute tolerance, since a relative one would shrink to nothing for a chromaticity near
  // zero.
  EXPECT_NEAR(TermMember(run.out, 0, "re"), lin[0], test::JsonNumber(ref, "linear_chromaticity_abs"));
  EXPECT_EQ(TermMember(run.out, 0, "im"), 0.0);
  // The modulus is that of re and im as printed (shortest round-trip decimals).
  const double re = TermMember(run.out, 15, "re"), im = TermMember(run.out, 15, "im");
  // Round-trip decimals read back as the very doubles that were printed, so agreement within a few
  // units in the last place can be asked for.
  EXPECT_DOUBLE_EQ(TermMember(run.out, 15, "abs"), std::hypot(re, im));
}

TEST(RdtCommand, TableOfTheExampleRing) {
  const ZanRun run = RunZanWords({"rdt", kExample.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Two heading lines and 26 terms.
  ASSERT_EQ(lines.size(), 28u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("periods 1, one-period tunes Qx ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("index name ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("0     CrX lin   ")) << lines[2];
  EXPECT_TRUE(lines[16].starts_with("14    dQyy      ")) << lines[16];
  EXPECT_TRUE(lines[27].starts_with("25    Sum (b3L)^2")) << lines[27];
  // Without --second-order the tune shifts are their targets (0) and terms 15..22 are 0.
  for (int t : {12, 13, 14, 15, 22}) {
    // Skips the index and name columns, because names such as "Sum (b3L)^2" hold blanks and digits
    // that would upset the number extraction. Term 12 is read from lines[14].
    std::istringstream row(lines[static_cast<size_t>(t + 2)].substr(22));
    // Starting at 1 keeps a row that ends early from passing: extraction at the end of the text
    // leaves the modulus untouched.
    double re = 1, im = 1, modulus = 1;
    row >> re >> im >> modulus;
    EXPECT_EQ(modulus, 0.0) << lines[static_cast<size_t>(t + 2)];
  }
}

// The names in JSON are keys for scripts: the table's padding runs become single blanks, while
// the table keeps its columns.
TEST(RdtCommand, JsonNamesHaveSingleBlanks) {
  const ZanRun run = RunZanWords({"rdt", kExample.string(), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json terms = Json::parse(run.out)["terms"];
  ASSERT_EQ(terms.size(), 26u);
  EXPECT_EQ(terms[2]["name"], "Qx H21000");
  EXPECT_EQ(terms[5]["name"], "Qx-2Qy H10020");
  EXPECT_EQ(terms[25]["name"], "Sum (b3L)^2");
  for (const Json& t : terms) {
    const std::string name = t["name"].get<std::string>();
    // Two blanks in a row would be padding left over from the table; the next check covers blanks
    // at either end.
    EXPECT_EQ(name.find("  "), std::string::npos) << name;
    EXPECT_FALSE(name.empty() || name.front() == ' ' || name.back() == ' ') << name;
  }
  // The table must still show the padded form of the name that the JSON gives as "Qx H21000".
  EXPECT_NE(RunZanWords({"rdt", kExample.string()}).out.find(" Qx     H21000"), std::string::npos);
}

TEST(RdtCommand, PeriodsOption) {
  const ZanRun one = RunZanWords({"rdt", kExample.string(), "--json"});
  const ZanRun four = RunZanWords({"rdt", kExample.string(), "--periods", "4", "--json"});
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(four.code, 0) << four.err;
  EXPECT_TRUE(four.out.starts_with("{\"periods\": 4, "));
  // Chromaticities and the sum of squares scale with P.
  EXPECT_NEAR(TermMember(four.out, 0, "re"), 4 * TermMember(one.out, 0, "re"), 1e-9);
  EXPECT_NEAR(TermMember(four.out, 25, "re"), 4 * TermMember(one.out, 25, "re"), 1e-9);
  // Zero is an accepted value, so the refusals below start at -1.
  EXPECT_EQ(RunZanWords({"rdt", kExample.string(), "--periods", "0", "--json"}).code, 0);
  for (const char* bad : {"-1", "x", "2.5"}) {
    const ZanRun run = RunZanWords({"rdt", kExample.string(), "--periods", bad});
    EXPECT_EQ(run.code, 2) << bad;
    EXPECT_NE(run.err.find("--periods needs a whole number"), std::string::npos) << run.err;
  }
}

TEST(RdtCommand, Failures) {
  testing::TempDir dir;
  // Quadrupoles far too strong for a stable cell.
  testing::WriteText(dir / "unstable.zan",
                     "Energy = 1.5;\nD : Drift, L = 2.0;\nQF : Quadrupole, L = 0.5, K = 9;\n"
                     "QD : Quadrupole, L = 0.5, K = -9;\nS : Sextupole, L = 0, K = 1;\n"
                     "RING : QF, D, S, QD, D;\n");
  // Even with --json a failed run must leave stdout empty, so that a script never receives part of
  // an object.
  const ZanRun unstable = RunZanWords({"rdt", (dir / "unstable.zan").string(), "--json"});
  EXPECT_EQ(unstable.code, 1);
  EXPECT_NE(unstable.err.find("ChromInit found no periodic solution"), std::string::npos) << unstable.err;
  EXPECT_TRUE(unstable.out.empty());
  // A missing file and an unknown segment are found only once work has begun and give 1; leaving
  // out the lattice argument is a usage error and gives 2.
  EXPECT_EQ(RunZanWords({"rdt", (dir / "missing.zan").string()}).code, 1);
  EXPECT_EQ(RunZanWords({"rdt"}).code, 2);
  EXPECT_EQ(RunZanWords({"rdt", kExample.string(), "--segment", "NOSUCH"}).code, 1);
  const ZanRun help = RunZanWords({"rdt", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: zan rdt LATTICE"), std::string::npos);
}

}  // namespace
}  // namespace zan
