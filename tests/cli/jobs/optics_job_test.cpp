// The options shared by the optics commands and the steps that load a lattice and run its
// optics: accepted and rejected option values, the sampling of the curves, start choices.
#include "cli/jobs/optics_job.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan::cli {
namespace {

// Checks the way from command words to computed optics. This helper runs both parsing stages,
// ParseArgs against the option table and then ParseOpticsJob on the values; a failure in either
// gives no job and leaves its reason in error. The sampling tests work on a plain OpticsJob
// without a lattice, while the later ones load a ring through Loaded and send option words through
// its Run into RunOpticsJob. A ring has to be loaded with ok true before Run is called on it.
std::optional<OpticsJob> Parse(const std::vector<std::string>& words, std::string& error) {
  const std::optional<ParsedArgs> args = ParseArgs(words, OpticsJobOptions(), error);
  if (!args) return std::nullopt;
  return ParseOpticsJob(*args, error);
}

TEST(OpticsJob, Defaults) {
  std::string error;
  const std::optional<OpticsJob> job = Parse({"ring.zan"}, error);
  ASSERT_TRUE(job) << error;
  EXPECT_EQ(job->latticeFile, "ring.zan");
  EXPECT_EQ(job->segment, "");
  EXPECT_EQ(job->start, "periodic");
  EXPECT_EQ(job->dppPercent, 0.0);
  EXPECT_FALSE(job->momentumPercent);
  EXPECT_FALSE(job->nonlinear);
  EXPECT_FALSE(job->sMin);
  EXPECT_FALSE(job->resolution);
}

TEST(OpticsJob, EveryOption) {
  std::string error;
  // Covers both ways of giving a value, as the next word and after "=". The range begins with a
  // minus sign and must still be taken as the value of --range, not as another option.
  const std::optional<OpticsJob> job =
      Parse({"ring.zan", "--segment", "half", "--start=symmetric", "--dpp", "0,5", "--nonlinear", "--range",
             "-1.5:20", "--resolution", "0.01"},
            error);
  ASSERT_TRUE(job) << error;
  EXPECT_EQ(job->segment, "HALF");  // names are upper case, as the reader makes them
  EXPECT_EQ(job->start, "symmetric");
  EXPECT_EQ(job->dppPercent, 0.5);  // "," read as "."
  EXPECT_TRUE(job->nonlinear);
  EXPECT_EQ(job->sMin, -1.5);
  EXPECT_EQ(job->sMax, 20.0);
  EXPECT_EQ(job->resolution, 0.01);
  // Parsed apart from the options above because --dpp and --momentum exclude each other, as the
  // last of the rejected cases shows.
  ASSERT_TRUE(Parse({"ring.zan", "--momentum", "1"}, error));
  EXPECT_EQ(Parse({"ring.zan", "--momentum", "1"}, error)->momentumPercent, 1.0);
}

TEST(OpticsJob, RejectedValues) {
  // Every case must fail for its values alone, since the lattice name is added in the loop. A
  // range has to be finite and rising, so 3:3 is refused like 5:1, and a resolution has to be
  // above zero.
  const std::vector<std::vector<std::string>> cases = {
      {"--dpp", "nan"},           {"--dpp", "inf"},        {"--momentum", "x"},
      {"--range", "5:1"},         {"--range", "3:3"},      {"--range", "1"},
      {"--range", "0:inf"},       {"--range", "a:b"},      {"--resolution", "0"},
      {"--resolution", "-1"},     {"--resolution", "nan"}, {"--dpp", "1", "--momentum", "1"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> words{"ring.zan"};
    words.insert(words.end(), options.begin(), options.end());
    std::string error;
    EXPECT_FALSE(Parse(words, error)) << options[0] << " " << options[1];
    // A refusal without a text would leave the user with no reason, so the message is required as
    // well.
    EXPECT_NE(error, "") << options[0] << " " << options[1];
  }
}

TEST(OpticsJob, SamplingDefaultsToTheWholeLatticeIn2000Steps) {
  OpticsJob job;
  // With no range set the second argument, the lattice length, is the upper end: 190.8 / 2000
  // gives steps of 0.0954.
  FineSamplingOptions s = SamplingOf(job, 190.8);
  EXPECT_EQ(s.sMin, 0.0);
  EXPECT_EQ(s.sMax, 190.8);
  EXPECT_DOUBLE_EQ(s.ds, 190.8 / 2000.0);
  job.sMin = 10.0;
  job.sMax = 20.0;
  s = SamplingOf(job, 190.8);
  EXPECT_DOUBLE_EQ(s.ds, 10.0 / 2000.0);  // a 2000th of the plot range
  // A given resolution replaces the derived step of 10 / 2000 = 0.005 even though the range is
  // still set.
  job.resolution = 0.25;
  EXPECT_EQ(SamplingOf(job, 190.8).ds, 0.25);
}

TEST(OpticsJob, SamplingStepsAreBounded) {
  // A step of 100 / kMaxSamplingSteps gives just the permitted number of steps, so the bound
  // itself is accepted. The second case asks for 100 / 0.0005 = 200000 steps, twice the limit.
  EXPECT_EQ(SamplingError({0.0, 100.0, 100.0 / kMaxSamplingSteps, true}), "");
  const std::string error = SamplingError({0.0, 100.0, 0.5e-3, true});
  EXPECT_NE(error.find("--resolution 0.0005 gives more than 100000 steps"), std::string::npos) << error;
}

// The FODO ring loaded into a workspace, with the output of the loading steps.
struct Loaded {
  // Held as a member so that the directory lives as long as the workspace loaded from it.
  testing::TempDir dir;
  Workspace workspace;
  // Loading and every later Run write to the same two streams, so their text adds up and a test
  // can look for several messages at the end.
  std::ostringstream out, err;
  bool ok = false;
  explicit Loaded(const std::string& segment = "") {
    const std::string path = (dir / "ring.zan").string();
    testing::WriteText(path, test::kFodoRing);
    ok = LoadLattice(workspace, path, segment, {out, err});
  }
  // Two results come back: ran tells whether the job was carried out at all, the report how the
  // solutions went. A job can run and still report a failed solution, so a test has to look at
  // both.
  OpticsRunReport Run(const std::vector<std::string>& options, OpticsSession& session, bool& ran) {
    std::vector<std::string> words{"ring.zan"};
    words.insert(words.end(), options.begin(), options.end());
    std::string error;
    const std::optional<OpticsJob> job = Parse(words, error);
    EXPECT_TRUE(job) << error;
    OpticsRunReport report;
    ran = RunOpticsJob(workspace, session, *job, report, {out, err});
    return report;
  }
};

TEST(OpticsJob, LoadsTheChosenSegment) {
  Loaded whole;
  ASSERT_TRUE(whole.ok) << whole.err.str();
  EXPECT_EQ(whole.workspace.lattice.LatticeCount(), 37);
  EXPECT_NE(whole.err.str().find("Read "), std::string::npos);  // the reader's lines go to stderr
  Loaded half("HALF");
  ASSERT_TRUE(half.ok);
  EXPECT_EQ(half.workspace.lattice.LatticeCount(), 5);
  Loaded none("ARC");
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.err.str().find("no segment \"ARC\""), std::string::npos);
}

TEST(OpticsJob, FaultsOfOtherSegmentsDoNotCount) {
  testing::TempDir dir;
  const std::string path = (dir / "two.zan").string();
  // The last segment names an element that does not exist; CELL itself is sound.
  testing::WriteText(path,
                     "D: Drift, L = 1; Q: Quadrupole, L = 0.2, K = 1;\n"
                     "CELL: D, Q, D;\nBROKEN: CELL, NOSUCH;\n");
  std::ostringstream out, err;
  // Each load gets a workspace of its own, so the count of 3 for D, Q, D comes from CELL alone.
  // The empty name then takes the last segment, BROKEN, and the unknown element makes that load
  // fail.
  Workspace chosen;
  EXPECT_TRUE(LoadLattice(chosen, path, "CELL", {out, err})) << err.str();
  EXPECT_EQ(chosen.lattice.LatticeCount(), 3);
  Workspace last;
  EXPECT_FALSE(LoadLattice(last, path, "", {out, err}));
}

TEST(OpticsJob, StartChoices) {
  Loaded ring;
  ASSERT_TRUE(ring.ok);
  OpticsSession session;
  bool ran = false;
  // The name is given in lower case and must still be found. Choices above kStartFinal stand for
  // markers, and the session also keeps the marker's position.
  ring.Run({"--start", "marker:om"}, session, ran);
  EXPECT_TRUE(ran) << ring.err.str();
  EXPECT_EQ(session.options.startChoice, kStartFinal + 1);
  EXPECT_EQ(session.startPosition, 1);

  // The first names no optics marker, the second is no kind of start. Both must be refused before
  // the optics run, and their messages are looked for after the loop because ring.err gathers
  // both.
  for (const char* start : {"marker:BPM", "sideways"}) {
    OpticsSession other;
    ring.Run({"--start", start}, other, ran);
    EXPECT_FALSE(ran) << start;
  }
  EXPECT_NE(ring.err.str().find("no OpticsMarker \"BPM\""), std::string::npos) << ring.err.str();
  EXPECT_NE(ring.err.str().find("unknown start \"sideways\""), std::string::npos) << ring.err.str();
}

TEST(OpticsJob, MomentumModeAndSingleOffMomentumRun) {
  Loaded ring;
  ASSERT_TRUE(ring.ok);
  OpticsSession three;
  bool ran = false;
  const OpticsRunReport report = ring.Run({"--momentum", "0.5"}, three, ran);
  ASSERT_TRUE(ran);
  EXPECT_EQ(report.columns, 3);
  EXPECT_FALSE(report.AnyFailed());
  // The order of the columns is fixed: the reference momentum first, then the negative and the
  // positive deviation, in percent as given.
  EXPECT_EQ(three.table.summaries[0].dp, 0.0);
  EXPECT_EQ(three.table.summaries[1].dp, -0.5);
  EXPECT_EQ(three.table.summaries[2].dp, 0.5);

  OpticsSession one;
  EXPECT_EQ(ring.Run({"--dpp", "0.3"}, one, ran).columns, 1);
  EXPECT_EQ(one.table.summaries[0].dp, 0.3);
}

TEST(OpticsJob, FailedPeriodicSolutionIsReported) {
  Loaded ring;
  ASSERT_TRUE(ring.ok);
  // Far too strong quadrupoles: no stable periodic solution.
  for (Element& e : ring.workspace.lattice.latticeElements) {
    // The strengths are changed in the loaded workspace, after the file was read, so the load
    // succeeds and only the optics can fail.
    if (e.kind == kQuadrupole) e.quad.k *= 10.0;
  }
  OpticsSession session;
  bool ran = false;
  const OpticsRunReport report = ring.Run({}, session, ran);
  // A missing periodic solution does not stop the job: it goes on from the start values, so ran
  // stays true and the failure shows in the report's first column.
  EXPECT_TRUE(ran);
  EXPECT_TRUE(report.failed[0]);
  EXPECT_NE(ring.err.str().find("no periodic solution; the optics were propagated from the start values"),
            std::string::npos)
      << ring.err.str();
}

}  // namespace
}  // namespace zan::cli
