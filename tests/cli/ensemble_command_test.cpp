// "zan ensemble" and "zan-mpi ensemble": the same records for any number of threads and ranks,
// a run killed mid-way and resumed, the sanity of the corrected orbit, and bad input that
// leaves the result directory as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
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

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// A quick study of the example ring: quadrupole misalignments, orbit correction, a small
// dynamic-aperture grid of few turns.
std::vector<std::string> Study(const fs::path& out, int seeds) {
  return {"ensemble", kExample.string(), "--seeds", std::to_string(seeds), "--quad-dx", "30", "--quad-dy", "30",
          "--correct", "--da", "--da-turns", "16", "--da-grid", "3,2", "--out", out.string()};
}

// seeds.jsonl by seed, without the fields of timing and placement.
std::map<long long, Json> Records(const fs::path& dir) {
  std::map<long long, Json> records;
  std::istringstream lines(testing::ReadText(dir / "seeds.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    Json record = Json::parse(line);
    record.erase("elapsed_s");
    const long long seed = record["seed"].get<long long>();
    EXPECT_EQ(records.count(seed), 0u) << "seed " << seed << " twice";
    records[seed] = record;
  }
  return records;
}

std::vector<std::string> With(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(EnsembleCommand, WritesTheStudyTheSeedsAndTheSummary) {
  testing::TempDir tmp;
  const ZanRun run = RunZanWords(With(Study(tmp.path(), 3), {"--threads", "1", "--json"}));
  ASSERT_EQ(run.code, 0) << run.err;
  const std::map<long long, Json> records = Records(tmp.path());
  ASSERT_EQ(records.size(), 3u);
  for (const auto& [seed, r] : records) {
    EXPECT_TRUE(r["ok"].get<bool>());
    // The correction brings the orbit well down on every seed.
    EXPECT_LT(r["after"]["x_rms_mm"].get<double>(), 0.5 * r["before"]["x_rms_mm"].get<double>()) << seed;
    EXPECT_GT(r["da"]["area"].get<double>(), 0.0);
    // The corrected orbit is still off centre in the sextupoles between the monitors: their
    // feed-down beats beta.
    EXPECT_GT(r["optics"]["beta_beat_x_rms"].get<double>(), 1e-4) << seed;
    EXPECT_GT(r["optics"]["orbit_x_rms"].get<double>(), 1e-6) << seed;
  }
  const Json summary = Json::parse(run.out);
  EXPECT_EQ(summary["seeds"], 3);
  EXPECT_EQ(summary["failed_seeds"], 0);
  const Json& qx = summary["scalars"]["optics.Q1"];
  EXPECT_EQ(qx["count"], 3);
  EXPECT_LE(qx["min"].get<double>(), qx["p50"].get<double>());
  EXPECT_LE(qx["p50"].get<double>(), qx["max"].get<double>());
  EXPECT_EQ(Json::parse(testing::ReadText(tmp / "summary.json")), summary);
  EXPECT_NE(testing::ReadText(tmp / "study.yaml").find("lattice_sha256: "), std::string::npos);
  EXPECT_TRUE(summary.contains("da_envelope"));
  EXPECT_EQ(summary["design"]["before"]["x_rms_mm"], 0.0);  // the design has no orbit
  // The boundaries of three seeds, the design's and the median; the bars of the beta beating.
  EXPECT_GT(fs::file_size(tmp / "ensemble_da.wmf"), 500u);
  EXPECT_GT(fs::file_size(tmp / "ensemble_beta_beating.wmf"), 500u);
}

TEST(EnsembleCommand, SameRecordsOnOneAndTwoThreadsAndFromTheStudyFile) {
  testing::TempDir one, two, again;
  ASSERT_EQ(RunZanWords(With(Study(one.path(), 4), {"--threads", "1"})).code, 0);
  ASSERT_EQ(RunZanWords(With(Study(two.path(), 4), {"--threads", "2"})).code, 0);
  const ZanRun fromFile = RunZanWords({"ensemble", kExample.string(), "--study", (one / "study.yaml").string(),
                                       "--out", again.path().string()});
  ASSERT_EQ(fromFile.code, 0) << fromFile.err;
  EXPECT_EQ(Records(one.path()), Records(two.path()));
  EXPECT_EQ(Records(one.path()), Records(again.path()));
  EXPECT_EQ(testing::ReadText(one / "study.yaml"), testing::ReadText(again / "study.yaml"));
}

// The first seed's record against `zan orbit --seed 1` with the same errors.
TEST(EnsembleCommand, SeedNumbersDrawWhatZanOrbitDraws) {
  testing::TempDir tmp;
  ASSERT_EQ(RunZanWords(With(Study(tmp.path(), 2), {"--first-seed", "5"})).code, 0);
  const ZanRun orbit = RunZanWords({"orbit", kExample.string(), "--seed", "6", "--quad-dx", "30", "--quad-dy", "30",
                                    "--correct", "--json"});
  ASSERT_EQ(orbit.code, 0) << orbit.err;
  const Json single = Json::parse(orbit.out);
  const Json record = Records(tmp.path()).at(6);
  EXPECT_EQ(record["before"], single["before"]);
  EXPECT_EQ(record["after"], single["after"]);
}

TEST(EnsembleCommand, ResumesAfterAKillWithEverySeedOnce) {
  testing::TempDir whole, killed;
  ASSERT_EQ(RunZanWords(With(Study(whole.path(), 6), {"--threads", "1"})).code, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunZanWords(With(Study(killed.path(), 6), {"--threads", "1"}));
    _exit(0);
  }
  // Kill it once the first seed is on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && testing::ReadText(killed / "seeds.jsonl").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // A line torn by the kill, as a write cut short leaves it.
  {
    std::ofstream torn(killed / "seeds.jsonl", std::ios::binary | std::ios::app);
    torn << "{\"seed\": 6, \"ok\": tr";
  }
  EXPECT_NE(RunZanWords(With(Study(killed.path(), 6), {"--threads", "1"})).code, 0);  // not without --resume
  const ZanRun resumed = RunZanWords(With(Study(killed.path(), 6), {"--threads", "2", "--resume"}));
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("torn"), std::string::npos) << resumed.err;
  EXPECT_EQ(Records(killed.path()), Records(whole.path()));
}

TEST(EnsembleCommand, BadInputLeavesTheDirectoryAlone) {
  testing::TempDir tmp;
  ASSERT_EQ(RunZanWords(Study(tmp / "done", 1)).code, 0);
  const std::string study = testing::ReadText(tmp / "done" / "study.yaml");
  const std::string seeds = testing::ReadText(tmp / "done" / "seeds.jsonl");
  testing::WriteText(tmp / "bad.yaml", "lattice: [unclosed\n");
  testing::WriteText(tmp / "negative.yaml", "lattice: x.zan\nseeds: -3\n");
  testing::WriteText(tmp / "norf.yaml", "lattice: x.zan\nseeds: 2\nanalyses:\n  touschek:\n    enabled: true\n    voltage_mv: 1.5\n");
  testing::WriteText(tmp / "file", "not a directory");
  testing::WriteText(tmp / "nomon.zan", "D: Drift, L = 1; QF: Quadrupole, L = 0.2, K = 1; QD: Quadrupole, L = 0.2, K = -1; R: D, QF, D, QD;");
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {With(Study(tmp / "x", 1), {"--seeds", "0"}), 2, "--seeds needs a whole number from 1"},
      {With(Study(tmp / "x", 1), {"--seeds", "-2"}), 2, "--seeds needs a whole number from 1"},
      {With(Study(tmp / "x", 1), {"--quad-dk", "abc"}), 2, "--quad-dk needs a number"},
      {{"ensemble", kExample.string(), "--study", (tmp / "bad.yaml").string(), "--out", (tmp / "x").string()}, 2,
       "malformed"},
      {{"ensemble", kExample.string(), "--study", (tmp / "negative.yaml").string(), "--out", (tmp / "x").string()}, 2,
       "at least 1"},
      {With(Study(tmp / "x", 1), {"--touschek", "--voltage", "1.5"}), 2,
       "--voltage and --harmonic are required with --touschek"},
      {With(Study(tmp / "x", 1), {"--touschek", "--harmonic", "300"}), 2,
       "--voltage and --harmonic are required with --touschek"},
      {{"ensemble", kExample.string(), "--study", (tmp / "norf.yaml").string(), "--out", (tmp / "x").string()}, 2,
       "needs voltage_mv and harmonic"},
      {Study(tmp / "file", 1), 1, "cannot make the output directory"},
      {{"ensemble", (tmp / "nomon.zan").string(), "--seeds", "1", "--correct", "--out", (tmp / "x").string()}, 1,
       "no monitors"},
      {With(Study(tmp / "x", 1), {"--tune-families", "QF1,QX"}), 1, "QX: no such element"},
      {With(Study(tmp / "x", 1), {"--chroma-families", "SF"}), 2, "needs two different family names"},
      {With(Study(tmp / "done", 1), {"--quad-dk", "0.001", "--resume"}), 1, "another study"},
      {Study(tmp / "done", 1), 1, "already holds a study"},
  };
  for (const Case& c : cases) {
    const ZanRun run = RunZanWords(c.words);
    EXPECT_EQ(run.code, c.code) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(testing::ReadText(tmp / "done" / "study.yaml"), study);
  EXPECT_EQ(testing::ReadText(tmp / "done" / "seeds.jsonl"), seeds);
  EXPECT_EQ(testing::ReadText(tmp / "file"), "not a directory");
}

#ifdef ZAN_MPI_PROGRAM
// mpirun with 1, 2 and 3 ranks (oversubscribed on a small machine) gives the records of one
// thread.
TEST(EnsembleMpi, SameRecordsOnOneTwoAndThreeRanks) {
  if (std::system("command -v mpirun > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpirun is not installed";
  testing::TempDir threads;
  ASSERT_EQ(RunZanWords(With(Study(threads.path(), 4), {"--threads", "1"})).code, 0);
  for (const int ranks : {1, 2, 3}) {
    testing::TempDir tmp;
    std::string command = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 mpirun --oversubscribe -np " +
                          std::to_string(ranks) + " " + ZAN_MPI_PROGRAM;
    for (const std::string& word : Study(tmp.path(), 4)) command += " '" + word + "'";
    command += " 2> " + (tmp / "err.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << ranks << " ranks: " << testing::ReadText(tmp / "err.txt");
    EXPECT_EQ(Records(tmp.path()), Records(threads.path())) << ranks << " ranks";
    EXPECT_TRUE(fs::exists(tmp / "summary.json"));
  }
}

// The parent process id of `pid` from /proc (0 when it is gone).
pid_t ParentOf(pid_t pid) {
  const std::string stat = testing::ReadText(fs::path("/proc") / std::to_string(pid) / "stat");
  const size_t close = stat.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// The process below `root` (at any depth) that runs MPI rank `rank` of its job, or 0.
pid_t RankProcess(pid_t root, int rank) {
  const std::string wanted = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    bool below = false;
    for (pid_t p = ParentOf(pid); p > 1 && !below; p = ParentOf(p)) below = p == root;
    if (!below) continue;
    std::string environment = testing::ReadText(entry.path() / "environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    if (("\n" + environment).find("\n" + wanted + "\n") != std::string::npos) return pid;
  }
  return 0;
}

// A computing rank killed mid-run: mpirun ends the job with a message naming it, seeds.jsonl
// holds whole lines only, each seed once, and --resume completes the study.
TEST(EnsembleMpi, AKilledRankEndsTheRunAndKeepsEveryWrittenSeed) {
  if (std::system("command -v mpirun > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpirun is not installed";
  testing::TempDir tmp, whole;
  // Slow enough seeds (many turns) that the run is still going when the rank is killed.
  const auto study = [](const fs::path& out) {
    return With(Study(out, 24), {"--da-turns", "1000", "--da-grid", "4,3"});
  };
  std::string command = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 exec mpirun --oversubscribe -np 3 " +
                        std::string(ZAN_MPI_PROGRAM);
  for (const std::string& word : study(tmp / "run")) command += " '" + word + "'";
  command += " > " + (tmp / "out.txt").string() + " 2> " + (tmp / "err.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const fs::path seeds = tmp / "run" / "seeds.jsonl";
  const auto started = std::chrono::steady_clock::now();
  const auto since = [&] { return std::chrono::steady_clock::now() - started; };
  pid_t rank = 0;
  while (since() < std::chrono::seconds(60) && (rank == 0 || testing::ReadText(seeds).empty())) {
    if (rank == 0) rank = RankProcess(child, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(rank, 0) << "rank 1 of the job not found";
  ASSERT_EQ(kill(rank, SIGKILL), 0);
  // The job must end by itself: a hang would leave rank 0 waiting for the dead rank.
  int status = 0;
  pid_t ended = 0;
  const auto killedAt = since();
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && since() - killedAt < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the job did not end within a minute of the kill";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = testing::ReadText(tmp / "err.txt");
  EXPECT_NE(err.find("rank 1"), std::string::npos) << err;

  // Whole lines only, each seed once (Records fails on a torn line or a seed twice).
  const std::string text = testing::ReadText(seeds);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::map<long long, Json> written = Records(tmp / "run");
  EXPECT_LT(written.size(), 24u) << "the run ended before the kill";

  const ZanRun resumed = RunZanWords(With(study(tmp / "run"), {"--resume"}));
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  ASSERT_EQ(RunZanWords(study(whole.path())).code, 0);
  EXPECT_EQ(Records(tmp / "run"), Records(whole.path()));
}
#endif

}  // namespace
}  // namespace zan
