// "zan moga": the same evaluations for 1 and 2 threads, a written individual that zan da and
// zan touschek score exactly as its record says, a run killed mid-way and resumed, and bad
// input refused with exit 2 before anything is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::RunZanWords;
using test::ZanRun;

// The example ring with a harmonic sextupole SH and an octupole OC in every straight.
const fs::path kRing = fs::path(ZAN_TEST_DATA_DIR) / "moga_ring.zan";

// Options of the objectives, small enough for a quick test; zan da and zan touschek take the
// same ones.
const std::vector<std::string> kDaOptions = {"--turns", "20", "--grid", "3,3"};
// Study puts this list and kDaOptions on one command line, so --turns appears there twice; keep
// the two values equal, or the study and the separate da and touschek runs may track a different
// number of turns.
const std::vector<std::string> kTouschekOptions = {"--turns", "20", "--ds", "5", "--dpp-resolution", "0.01",
                                                   "--voltage", "1", "--harmonic", "1"};

// Builds the command line of a study of 8 individuals over 3 generations. Words in more go last,
// so an option given there follows the default of the same name: the resume test appends --seed 6
// after --seed 5 to turn the command into a different study.
std::vector<std::string> Study(const fs::path& out, const std::vector<std::string>& more = {}) {
  std::vector<std::string> words = {"moga", kRing.string(), "--vary", "SH,OC", "--correct-chroma", "SF,SD",
                                    "--target", "1,1", "--population", "8", "--generations", "3", "--seed", "5",
                                    "--out", out.string()};
  // The test of the written individual appends these same lists to its da and touschek commands,
  // which is what makes exact comparison of the scores possible.
  for (const auto* options : {&kDaOptions, &kTouschekOptions}) words.insert(words.end(), options->begin(), options->end());
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(ZanMoga, ThreadCountDoesNotChangeTheEvaluationsAndTheFront) {
  testing::TempDir one, two;
  // This run alone prints JSON, which is compared further down with the front.json it wrote.
  const ZanRun first = RunZanWords(Study(one.path(), {"--threads", "1", "--json"}));
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(RunZanWords(Study(two.path(), {"--threads", "2"})).code, 0);
  const std::string evaluations = testing::ReadText(one / "evaluations.jsonl");
  // One line per evaluation: the initial generation and 3 more, with 8 individuals each, make 32
  // lines.
  EXPECT_EQ(std::count(evaluations.begin(), evaluations.end(), '\n'), 8 * 4);
  // The texts are compared byte for byte, so the order of the lines counts too and must not depend
  // on which thread finishes first.
  EXPECT_EQ(evaluations, testing::ReadText(two / "evaluations.jsonl"));
  EXPECT_EQ(testing::ReadText(one / "front.json"), testing::ReadText(two / "front.json"));
  const Json front = Json::parse(first.out);
  // Both sides are parsed first, so the printed and the stored front may differ in layout but not
  // in content.
  EXPECT_EQ(front, Json::parse(testing::ReadText(one / "front.json")));
  ASSERT_FALSE(front["front"].empty());
  EXPECT_EQ(front["start"]["variables"]["SH"].get<double>(), 2.0);  // b3L = K L of the file
  for (const char* picture : {"moga_front_da_lifetime.wmf", "moga_hypervolume.wmf"}) {
    EXPECT_TRUE(fs::exists(one / picture)) << picture;
  }
}

TEST(ZanMoga, WrittenIndividualScoresItsRecordedObjectives) {
  testing::TempDir tmp;
  ASSERT_EQ(RunZanWords(Study(tmp.path())).code, 0);
  const Json front = Json::parse(testing::ReadText(tmp / "front.json"));
  // The two ends of the front; with a front of one member both are the same record and the checks
  // simply run twice.
  for (const Json& record : {front["front"].front(), front["front"].back()}) {
    const std::string index = std::to_string(record["index"].get<long>());
    const fs::path lattice = tmp / ("individual_" + index + ".zan");
    // --index takes the number stored in the record, not the position within the front, so it also
    // names the individual in the study's own files.
    const ZanRun write = RunZanWords({"moga", "--write", tmp.path().string(), "--index", index, "-o", lattice.string()});
    ASSERT_EQ(write.code, 0) << write.err;
    std::vector<std::string> da = {"da", lattice.string(), "--plane", "xy", "--json"};
    da.insert(da.end(), kDaOptions.begin(), kDaOptions.end());
    std::vector<std::string> touschek = {"touschek", lattice.string(), "--track", "--json", "--out", tmp.path().string()};
    touschek.insert(touschek.end(), kTouschekOptions.begin(), kTouschekOptions.end());
    const ZanRun area = RunZanWords(da), lifetime = RunZanWords(touschek);
    ASSERT_EQ(area.code, 0) << area.err;
    ASSERT_EQ(lifetime.code, 0) << lifetime.err;
    // Exact equality of doubles is intended: the objective must come from the same calculation
    // with the same options, and the written lattice must carry the strengths closely enough to
    // reproduce it to the last bit.
    EXPECT_EQ(Json::parse(area.out)["area_mm2"].get<double>(), record["objectives"]["da"].get<double>());
    EXPECT_EQ(Json::parse(lifetime.out)["lifetime_dynamic_h"].get<double>(), record["objectives"]["lifetime"].get<double>());
    // The chromaticity of the written lattice is the target (to the file's rounding).
    const ZanRun chroma = RunZanWords({"chroma", lattice.string(), "--families", "SF,SD", "--target", "1,1", "--json"});
    ASSERT_EQ(chroma.code, 0) << chroma.err;
    // Correcting to 1,1 again on a lattice that is already there should return the SF strength the
    // record holds. The tolerance covers the rounding of the strengths in the file, which the
    // second correction makes up for.
    EXPECT_NEAR(Json::parse(chroma.out)["families"]["SF"].get<double>(), record["chroma"]["SF"].get<double>(), 1e-6);
  }
  // The study has only 32 evaluations, so 999 names none of them. That is a failure of the run,
  // exit 1, and not the exit 2 of malformed options.
  EXPECT_EQ(RunZanWords({"moga", "--write", tmp.path().string(), "--index", "999", "-o", (tmp / "x.zan").string()}).code, 1);
}

// The largest |dQX| or |dQY| that zan offmomentum --json reports for a lattice file.
double LargestTuneShift(const Json& scan) {
  // Empty lists leave this at 0, which the caller catches by asking for a value above 0. A null
  // entry from a failed point makes get<double> throw, so such a scan cannot pass unnoticed.
  double largest = 0.0;
  for (const char* q : {"dQX", "dQY"}) {
    for (const Json& v : scan["quantities"][q]) largest = std::max(largest, std::abs(v.get<double>()));
  }
  return largest;
}

TEST(ZanMoga, OffmomentumObjectiveIsTheLargestTuneShiftOfZanOffmomentum) {
  // The objectives leave out the lifetime, so no voltage or harmonic is needed here. The range is
  // a parameter because the test runs the study twice, at 2 and at 60.
  const auto study = [](const fs::path& out, const std::string& range) {
    return std::vector<std::string>{"moga", kRing.string(), "--vary", "SH,OC", "--correct-chroma", "SF,SD",
                                    "--target", "1,1", "--objectives", "offmomentum,rdt", "--population", "8",
                                    "--generations", "1", "--out", out.string(), "--range", range, "--steps", "8"};
  };
  // Must repeat the range and steps of the first study; other scan points could give another
  // largest shift and break the exact comparison.
  const std::vector<std::string> scan = {"--range", "2", "--steps", "8"};
  testing::TempDir tmp;
  const ZanRun run = RunZanWords(study(tmp.path(), "2"));
  ASSERT_EQ(run.code, 0) << run.err;
  const Json front = Json::parse(testing::ReadText(tmp / "front.json"));
  for (const Json& record : {front["front"].front(), front["front"].back()}) {
    // Checked before the objective is read, since a failed individual has null there.
    ASSERT_TRUE(record["ok"].get<bool>()) << record;
    const std::string index = std::to_string(record["index"].get<long>());
    const fs::path lattice = tmp / ("individual_" + index + ".zan");
    ASSERT_EQ(RunZanWords({"moga", "--write", tmp.path().string(), "--index", index, "-o", lattice.string()}).code, 0);
    std::vector<std::string> offmomentum = {"offmomentum", lattice.string(), "--json"};
    offmomentum.insert(offmomentum.end(), scan.begin(), scan.end());
    const ZanRun shifts = RunZanWords(offmomentum);
    ASSERT_EQ(shifts.code, 0) << shifts.err;
    const double expected = LargestTuneShift(Json::parse(shifts.out));
    EXPECT_GT(expected, 0.0);  // guards against two zeros comparing equal
    EXPECT_EQ(record["objectives"]["offmomentum"].get<double>(), expected);
  }
  // A range where the ring has no closed orbit fails every individual with the reason.
  testing::TempDir wide;
  const ZanRun lost = RunZanWords(study(wide.path(), "60"));
  // Failed individuals are results to be recorded, not an error of the command, so the exit code
  // is 0 even when none succeeds.
  ASSERT_EQ(lost.code, 0) << lost.err;
  const std::string evaluations = testing::ReadText(wide / "evaluations.jsonl");
  std::istringstream lines(evaluations);
  int failed = 0;
  for (std::string line; std::getline(lines, line);) {
    const Json record = Json::parse(line);
    EXPECT_FALSE(record["ok"].get<bool>());
    EXPECT_NE(record["reason"].get<std::string>().find("no closed orbit or periodic solution at dp/p"), std::string::npos)
        << record["reason"];
    EXPECT_TRUE(record["objectives"]["offmomentum"].is_null());
    ++failed;
  }
  // The initial generation and one more, 8 individuals each, make 16. The count also keeps an
  // empty file from passing, as the loop would then check nothing.
  EXPECT_EQ(failed, 16);
}

TEST(ZanMoga, KilledRunResumesToTheUninterruptedResult) {
  testing::TempDir whole, killed;
  // The uninterrupted run comes first because the size of its file sets the moment of the kill
  // below.
  ASSERT_EQ(RunZanWords(Study(whole.path(), {"--threads", "1"})).code, 0);
  const pid_t child = fork();
  // On failure fork returns -1, and kill with that number would signal every process this user may
  // signal, so the test has to stop here.
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunZanWords(Study(killed.path(), {"--threads", "1"}));
    // The child must not return into the test runner, where it would carry on with the remaining
    // tests. _exit also skips the exit handlers and the flushing of output buffers copied from the
    // parent.
    _exit(0);
  }
  // Killed once the initial generation is complete and the next one has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The whole file has 32 lines, so a third of its size is between 10 and 11 lines if they are of
  // similar length: past the 8 of the initial generation and short of the 16 that end the next.
  // The deadline keeps a stuck child from hanging the test.
  while (std::chrono::steady_clock::now() < deadline &&
         testing::ReadText(killed / "evaluations.jsonl").size() <= testing::ReadText(whole / "evaluations.jsonl").size() / 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // SIGKILL cannot be caught, so the child gets no chance to tidy its files. If it has already
  // ended, its process number stays reserved until waitpid, and the signal reaches nobody else.
  kill(child, SIGKILL);
  // Waiting makes sure the child is gone before its files are changed and read below.
  waitpid(child, nullptr, 0);
  {
    // The enclosing block closes the stream, so the torn text is on disk before the next command
    // opens the file.
    std::ofstream torn(killed / "evaluations.jsonl", std::ios::binary | std::ios::app);
    torn << "{\"generation\": 2, \"ind";  // a line cut short by the kill
  }
  // This refusal must also leave the directory as it was, since the next command resumes from it.
  EXPECT_EQ(RunZanWords(Study(killed.path())).code, 1);  // the directory holds a study
  // Resuming with 2 threads, where the reference used 1, also shows that the thread count is not
  // part of what identifies a study.
  const ZanRun resumed = RunZanWords(Study(killed.path(), {"--resume", "--threads", "2"}));
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  // Equal bytes mean that the torn line is gone and that no evaluation is missing or written
  // twice.
  for (const char* file : {"evaluations.jsonl", "front.json", "checkpoint.json"}) {
    EXPECT_EQ(testing::ReadText(whole / file), testing::ReadText(killed / file)) << file;
  }
  // Another study in the same directory is refused.
  EXPECT_EQ(RunZanWords(Study(killed.path(), {"--resume", "--seed", "6"})).code, 1);
}

TEST(ZanMoga, BadInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> words;
    // Text that must occur somewhere in the error output; the rest of the message is left open.
    const char* message;
    bool rf = true;  // the RF options of the lifetime objective given
  };
  const Case cases[] = {
      {{"--vary", "XX"}, "XX: no such element"},
      {{"--vary", "QF1"}, "QF1 is not a sextupole or octupole family"},
      {{"--vary", "SH", "--bounds", "SH=3:1"}, "empty or reversed"},
      {{"--vary", "SH", "--bounds", "SH=2:2"}, "empty or reversed"},
      {{"--vary", "SH", "--bounds", "OC=1:2"}, "not in --vary"},
      {{"--vary", "SH", "--objectives", "da,speed"}, "unknown objective \"speed\""},
      {{"--vary", "SH", "--population", "10"}, "multiple of 4"},
      {{"--vary", "SH", "--population", "4"}, "at least 8"},
      {{"--vary", "SH", "--correct-chroma", "SF,QF1"}, "QF1 is not a sextupole family"},
      {{"--correct-chroma", "SF,SD"}, "--vary needs"},
      {{"--vary", "SH"}, "--voltage and --harmonic are required with the lifetime objective", false},
      {{"--vary", "SH", "--voltage", "1"}, "--voltage and --harmonic are required with the lifetime objective", false},
      // Without the lifetime objective no RF option is needed: the next check speaks.
      {{"--vary", "SH", "--objectives", "da,rdt", "--population", "10"}, "multiple of 4", false},
  };
  for (const Case& c : cases) {
    testing::TempDir tmp;
    std::vector<std::string> words = {"moga", kRing.string(), "--out", (tmp / "out").string()};
    // The one case that starts with --correct-chroma brings its own and is there to lack --vary.
    if (c.words.front() == "--vary") words.insert(words.end(), {"--correct-chroma", "SF,SD"});
    if (c.rf) words.insert(words.end(), {"--voltage", "1", "--harmonic", "1"});
    // The words of the case go last: the case with SF,QF1 repeats --correct-chroma, and its
    // message about QF1 appears only if the later value counts.
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ZanRun run = RunZanWords(words);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The output directory is a name not yet made inside tmp, so its mere existence would show
    // that something was written.
    EXPECT_FALSE(fs::exists(tmp / "out")) << c.message;
  }
}

#ifdef ZAN_MPI_PROGRAM
// mpirun with 1, 2 and 3 ranks (oversubscribed on a small machine) gives the evaluations and
// the front of one thread: rank 0 steps NSGA-II, the others evaluate the decision vectors of
// each generation as it hands them out.
TEST(MogaMpi, SameEvaluationsOnOneTwoAndThreeRanks) {
  if (std::system("command -v mpirun > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpirun is not installed";
  testing::TempDir threads;
  ASSERT_EQ(RunZanWords(Study(threads.path(), {"--threads", "1"})).code, 0);
  const std::string evaluations = testing::ReadText(threads / "evaluations.jsonl");
  ASSERT_EQ(std::count(evaluations.begin(), evaluations.end(), '\n'), 8 * 4);
  // With 1 rank there is nobody to hand vectors to, so rank 0 has to evaluate them itself.
  for (const int ranks : {1, 2, 3}) {
    testing::TempDir tmp;
    // Open MPI refuses to run as root, as is usual in containers, unless both variables are set.
    std::string command = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 mpirun --oversubscribe -np " +
                          std::to_string(ranks) + " " + ZAN_MPI_PROGRAM;
    // The quotes keep the shell from splitting paths with blanks; a word that itself holds a
    // single quote would break the command.
    for (const std::string& word : Study(tmp.path())) command += " '" + word + "'";
    command += " > " + (tmp / "out.txt").string() + " 2> " + (tmp / "err.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << ranks << " ranks: " << testing::ReadText(tmp / "err.txt");
    for (const char* file : {"evaluations.jsonl", "front.json", "checkpoint.json"}) {
      EXPECT_EQ(testing::ReadText(tmp / file), testing::ReadText(threads / file)) << ranks << " ranks: " << file;
    }
  }
  // Refused options end every rank with exit 2, and --write writes on rank 0 alone.
  testing::TempDir tmp;
  // Choosing da,rdt makes the RF options unnecessary, so the unknown element XX is the only thing
  // to refuse.
  std::string refused = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 mpirun --oversubscribe -np 2 " +
                        std::string(ZAN_MPI_PROGRAM) + " moga '" + kRing.string() + "' --vary XX --correct-chroma SF,SD " +
                        "--objectives da,rdt --out '" + (tmp / "out").string() + "' 2> /dev/null";
  // system returns a wait status, not the exit code; on Linux exit 2 arrives as 512, and
  // WEXITSTATUS takes the 2 out of it.
  EXPECT_EQ(WEXITSTATUS(std::system(refused.c_str())), 2);
  EXPECT_FALSE(fs::exists(tmp / "out"));
  // Reads individual 3 from the study the threaded run left behind, so no new evaluation is asked
  // for.
  std::string write = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 mpirun --oversubscribe -np 2 " +
                      std::string(ZAN_MPI_PROGRAM) + " moga --write '" + threads.path().string() +
                      "' --index 3 -o '" + (tmp / "three.zan").string() + "' 2> /dev/null";
  EXPECT_EQ(std::system(write.c_str()), 0);
  EXPECT_TRUE(fs::exists(tmp / "three.zan"));
}
#endif

}  // namespace
}  // namespace zan
