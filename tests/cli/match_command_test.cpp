// "zan match": the shared FODO ring's tunes, a dispersion-free straight after an achromat cell
// seen by "zan optics" of the written lattice, the written lattice reproducing the achieved
// values, and the failures with their messages and exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/lattice_reader.h"
#include "optics/matching/match.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_points.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;
using testing::TempDir;

// Root of lattice files shared beyond this test; the ring test below skips itself when its file is
// absent there, so the suite still runs without them.
const fs::path kShared = ZAN_SHARED_DIR;

// An achromat cell (bend, quadrupoles QDA QFM QDM, bend) followed by a straight; the pair
// QDA, QFM makes dispersion and slope zero at OM.
constexpr const char* kAchromat =
    "Energy = 0.51;\n"
    "BetaX = 3.0; AlphaX = 0.0; BetaY = 6.6; AlphaY = 0.0; EtaX = 0.0; EtaXP = 0.0;\n"
    "B   : Bending, L = 1, T = 45, T1 = 22.5, T2 = 22.5;\n"
    "D1  : Drift, L = 0.313086;\n"
    "D2  : Drift, L = 0.6;\n"
    "S   : Drift, L = 2.4;\n"
    "QDA : Quadrupole, L = 0.2, K = -1.5;\n"
    "QDM : Quadrupole, L = 0.2, K = -1.5;\n"
    "QFM : Quadrupole, L = 0.2, K = 3.0;\n"
    "OM  : OpticsMarker;\n"
    "CELL : B, D1, QDA, QDA, D2, QFM, QFM, D2, QDM, QDM, D1, B, OM, S;\n";

// The 18 values of a lattice file at its current strengths, for the given points.
MatchValues ValuesOfFile(const fs::path& file, MatchStartKind kind, const std::string& at) {
  LatticeModel model;
  MessageLog log;
  EXPECT_TRUE(ReadLatticeFile(file, model, log));
  // The start is position 0 of the lattice; the default match point is its end. A label equal to
  // none of the choices leaves that default in place.
  MatchPointChoice start{"", 0, kind};
  MatchPointChoice match{"", model.LatticeCount(), MatchStartKind::kFinal};
  for (const MatchPointChoice& c : MatchPointChoices(model)) {
    if (c.label == at) match = c;
  }
  // Only the points are filled in, with no targets or knobs, so the run evaluates the strengths as
  // read from the file and does not match anything again.
  MatchSettings s;
  s.points = MakeMatchPoints(model, start, match, -1);
  MatchRun run(model, s);
  run.Finish();
  return run.Values();
}

TEST(ZanMatch, SharedFodoRingTunesAndTheWrittenLatticeReadsBack) {
  if (!fs::exists(kShared / "lattices" / "fodo10.zan")) GTEST_SKIP() << "no ../shared lattices";
  TempDir dir;
  const fs::path out = dir / "m.zan";
  // Two targets against two knobs. QF and QD come as one comma-separated --vary here, while the
  // achromat test repeats the option; both forms have to work.
  const ZanRun r = RunZanWords({"match", (kShared / "lattices" / "fodo10.zan").string(), "--start", "periodic",
                                "--at", "final", "--target", "qx=2.65", "--target", "qy=2.10", "--vary",
                                "QF,QD", "--precision", "9", "-o", out.string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"converged\": true"), std::string::npos) << r.out;
  EXPECT_NEAR(test::JsonNumber(r.out, "qx"), 2.65, 1e-9);
  EXPECT_NEAR(test::JsonNumber(r.out, "qy"), 2.10, 1e-9);
  // The values are computed again from the written file alone, so a strength lost or rounded in
  // writing shows up here even though the command's own output is right.
  const MatchValues back = ValuesOfFile(out, MatchStartKind::kPeriodic, "final");
  // Only qx and qy were targets. The beta functions and the dispersion are compared as well,
  // because a different pair of strengths could not hide behind matching tunes.
  for (const char* key : {"qx", "qy", "bxf", "byf", "disf"}) {
    EXPECT_NEAR(back[static_cast<size_t>(MatchTargetByShortName(key))], test::JsonNumber(r.out, key), 1e-9) << key;
  }
  // The written file is the writer's, with the matched strengths in full.
  const std::string text = testing::ReadText(out);
  // The key with its quotes, colon and space is 6 characters long, so the text taken is the first
  // 12 characters of QF's number in the JSON. The file has to contain "k = " followed by those
  // same characters; digits after them are not compared.
  EXPECT_NE(text.find("k = " + std::string(r.out.substr(r.out.find("\"QF\": ") + 6, 12))), std::string::npos)
      << text;
}

TEST(ZanMatch, AchromatGivesADispersionFreeStraight) {
  TempDir dir;
  testing::WriteText(dir / "cell.zan", kAchromat);
  const fs::path out = dir / "matched.zan";
  // The marker is asked for as "om" though the lattice defines OM, so the lookup must ignore case.
  // QDM is not varied and keeps K = -1.5, which leaves two knobs for the two targets.
  const ZanRun r = RunZanWords({"match", (dir / "cell.zan").string(), "--start", "initial", "--at", "marker:om",
                                "--target", "disf=0", "--target", "dipf=0", "--vary", "QDA", "--vary", "QFM",
                                "--precision", "10", "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const ZanRun optics = RunZanWords({"optics", out.string(), "--start", "initial", "--table", "json", "--out",
                                     dir.path().string()});
  ASSERT_EQ(optics.code, 0) << optics.err;
  const std::string json = testing::ReadText(dir / "matched_optics.json");
  // The key is searched together with its opening bracket so that reading begins at the table's
  // array.
  const std::vector<double> d = test::JsonNumbers(json.substr(json.find("\"DX\": [")), "DX");
  // Guards the index d.size() - 2 below and asks for at least one row before OM.
  ASSERT_GE(d.size(), 3u);
  EXPECT_LT(std::abs(d[d.size() - 2]), 1e-6);  // at OM
  // This also tests the slope: over the 2.4 m drift S, a slope of 1e-6 left at OM would add 2.4e-6
  // and exceed the bound.
  EXPECT_LT(std::abs(d.back()), 1e-6);         // through the straight
  // Without this, a table of zeros would pass the two checks above.
  EXPECT_GT(*std::max_element(d.begin(), d.end()), 0.05);  // there is dispersion in the cell
}

// One refused or failed match. The options leave out the lattice file and -o, which the test adds;
// the message need only be a part of the error text. The name becomes part of the test's name, so
// it must be unique and without spaces or punctuation.
struct FailureCase {
  const char* name;
  std::vector<std::string> options;
  int code;
  const char* message;
};

class ZanMatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ZanMatchFailure, ExitsWithTheReasonAndWritesNothing) {
  TempDir dir;
  testing::WriteText(dir / "ring.zan", test::kFodoRing);
  std::vector<std::string> words = {"match", (dir / "ring.zan").string()};
  words.insert(words.end(), GetParam().options.begin(), GetParam().options.end());
  // The output path is given in every case, so a missing file afterwards means the failure
  // prevented the writing.
  words.insert(words.end(), {"-o", (dir / "out.zan").string()});
  const ZanRun r = RunZanWords(words);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.zan"));
}

// Code 2 is for option values that cannot be used, even when the lattice must be read to know it,
// as for QX; code 1 is for a match that cannot be set up or solved. OrbitNoKnobMoves has two knobs
// for two targets, so it passes the count check and reaches the singular matrix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZanMatchFailure,
    ::testing::Values(
        FailureCase{"MoreTargetsThanKnobs",
                    {"--start", "periodic", "--target", "qx=1.1", "--target", "qy=1.2", "--vary", "KF"},
                    1, "2 targets but only 1 knobs"},
        FailureCase{"NotACandidate", {"--start", "periodic", "--target", "qx=1.1", "--vary", "QX"}, 2,
                    "\"QX\" is not a knob of this section; the candidates are: D1 KF"},
        FailureCase{"OrbitNoKnobMoves",
                    {"--start", "periodic", "--target", "oxf=1", "--target", "qx=1.1", "--vary", "D1,KF"}, 1,
                    "Singular sensitivity matrix"},
        FailureCase{"SolutionLost", {"--start", "periodic", "--target", "qx=2.5", "--vary", "KF"}, 1,
                    "Periodic/symmetric solution lost"},
        FailureCase{"UnknownTarget", {"--start", "periodic", "--target", "qz=1", "--vary", "KF"}, 2,
                    "--target needs SHORT=VALUE"},
        FailureCase{"PeriodicElsewhere", {"--start", "periodic", "--at", "marker:OM", "--target", "qx=1",
                                          "--vary", "KF"}, 2, "--at final"},
        FailureCase{"BadPrecision", {"--start", "initial", "--target", "qx=1", "--vary", "KF", "--precision", "1"},
                    2, "--precision needs an integer M from 2 to 20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZanMatchScan, WritesOneLinePerStepWithTheAchievedValues) {
  TempDir dir;
  testing::WriteText(dir / "ring.zan", test::kFodoRing);
  // The range is first:last:count, so 0.9:1.3:3 gives the steps 0.9, 1.1 and 1.3. The blanks
  // around "low" do not reach the file name.
  const ZanRun r = RunZanWords({"match", (dir / "ring.zan").string(), "--start", "periodic", "--vary", "KF",
                                "--scan", "qx=0.9:1.3:3", "--suffix", " low ", "--json"});
  // The scan succeeds as a whole although its last step finds no solution.
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path file = dir / "ring_scan_low.txt";
  EXPECT_NE(r.out.find("\"file\": \"" + file.string() + "\""), std::string::npos) << r.out;
  std::istringstream in(testing::ReadText(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Two heading lines, then three steps.
  ASSERT_EQ(lines.size(), 5u);
  const std::string pad10 = "          ";
  EXPECT_EQ(lines[0], "        qx |       bxf       axf       byf       ayf      disf      dipf       oxf      oxpf"
                      "        qx        qy       bxi       axi       byi       ayi      disi      dipi       oxi"
                      "      oxpi |S|        KF");
  std::string objective = " set value |";
  // Both strings are ten characters, the width of a column, so the word stands under the scanned
  // target.
  for (int i = 0; i < kMatchTargetCount; ++i) objective += i == kMatchTuneX ? " objective" : pad10;
  EXPECT_EQ(lines[1], objective);
  // 1.3 is beyond the stable range of the ring's single knob: recorded with code 2.
  const char* codes[] = {" |0|", " |0|", " |2|"};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[static_cast<size_t>(2 + i)];
    const double value = 0.9 + 0.2 * i;
    EXPECT_NEAR(std::stod(line.substr(0, 10)), value, 1e-12) << line;
    // 18 fields after " |": qx is the ninth; then the result code and the knob.
    if (i < 2) {
      // The first column and " |" take 12 characters and eight fields of ten precede qx, so it
      // starts at 92. The failed step is left out since it does not reach its value.
      EXPECT_NEAR(std::stod(line.substr(12 + 8 * 10, 10)), value, 1e-4) << line;
    }
    EXPECT_EQ(line.substr(12 + 18 * 10, 4), codes[i]) << line;
    // 12 + 180 + 4 + 10 = 206 characters, the last ten for KF; the failed step keeps the same
    // layout.
    EXPECT_EQ(line.size(), 12u + 18 * 10 + 4 + 10);
  }
  // Every step starts from the strengths before the scan: the file's KF is untouched.
  EXPECT_NE(testing::ReadText(dir / "ring.zan").find("KF = 1.2;"), std::string::npos);
}

TEST(ZanMatchScan, OutputDirectoryIsMadeOrRefused) {
  TempDir dir;
  testing::WriteText(dir / "ring.zan", test::kFodoRing);
  // Only --out differs between the two calls, and both tunes lie within the range the scan above
  // solves, so the directory alone decides the result.
  const auto scan = [&](const std::filesystem::path& out) {
    return RunZanWords({"match", (dir / "ring.zan").string(), "--start", "periodic", "--vary", "KF", "--scan",
                        "qx=1.0:1.1:2", "--out", out.string()});
  };
  // A missing directory is made with its parents, as the other commands make theirs.
  const ZanRun made = scan(dir / "missing" / "deeper");
  EXPECT_EQ(made.code, 0) << made.err;
  // is_empty throws for a path that does not exist, so this checks both that the directory was
  // made and that something was written in it.
  EXPECT_FALSE(std::filesystem::is_empty(dir / "missing" / "deeper"));
  // Below a plain file no directory can be made, not even by root.
  testing::WriteText(dir / "plain", "x");
  const ZanRun refused = scan(dir / "plain" / "deeper");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("cannot make the output directory"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace zan
