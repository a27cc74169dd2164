// Whole runs of the zan program, start-up included (fork, exec, loading, the command, exit),
// as a script or a batch job sees them: `zan --help`, `zan optics` on the 10,000-position ring
// with all its files, and `zan plot` writing an SVG picture (which loads the picture module).
// The program is the one of this build, or the one named by ZAN_BENCH_PROGRAM (to compare
// with another build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_lattices.h"
#include "core/files/lattice_writer.h"

extern char** environ;

namespace zan {
namespace {

namespace fs = std::filesystem;

std::string Program() {
  const char* named = std::getenv("ZAN_BENCH_PROGRAM");
  return named != nullptr && *named != '\0' ? named : ZAN_PROGRAM;
}

// A directory of its own under the system's temporary directory, removed at the end.
struct ScratchDirectory {
  fs::path path = fs::temp_directory_path() / ("zan_process_bench_" + std::to_string(getpid()));
  ScratchDirectory() { fs::create_directories(path); }
  ~ScratchDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs the program with the arguments, standard output to /dev/null and standard error to
// `errors`; the exit code, or -1 when it could not be started or did not exit normally.
int Run(const std::vector<std::string>& arguments, const fs::path& errors) {
  const std::string program = Program();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Times whole runs; an error with the program's last message (not a figure) when a run fails.
void TimeRuns(benchmark::State& state, const ScratchDirectory& scratch, const std::vector<std::string>& arguments) {
  if (!fs::exists(Program())) {
    state.SkipWithError(("program not built: " + Program()).c_str());
    return;
  }
  const fs::path errors = scratch.path / "stderr.txt";
  for (auto _ : state) {
    if (Run(arguments, errors) != 0) {
      std::ifstream file(errors);
      std::string line, last;
      while (std::getline(file, line)) last = line;
      state.SkipWithError(("the run failed: " + last).c_str());
      return;
    }
  }
}

void BM_ZanHelp(benchmark::State& state) {
  ScratchDirectory scratch;
  TimeRuns(state, scratch, {"--help"});
}
BENCHMARK(BM_ZanHelp)->Unit(benchmark::kMillisecond);

// The ring as a lattice file; `zan optics` writes every optics file beside it, and with
// --table json also the JSON optics table.
void BM_ZanOpticsTenThousandPositions(benchmark::State& state) {
  ScratchDirectory scratch;
  const fs::path lattice = scratch.path / "ring.zan";
  // A lattice file repeats an item at most 255 times: the 1000 cells become 10 x 100.
  std::string text = GenerateLatticeText(TenThousandPositionRing(), LatticeFormat::kZan);
  const std::string ring = "RING : 1000*CELL;";
  if (const size_t at = text.find(ring); at != std::string::npos) {
    text.replace(at, ring.size(), "HUNDRED : 100*CELL;\r\nRING : 10*HUNDRED;");
  }
  std::ofstream(lattice, std::ios::binary) << text;
  std::vector<std::string> arguments{"optics", lattice.string(), "--out", scratch.path.string()};
  if (state.range(0) != 0) arguments.insert(arguments.end(), {"--table", "json"});
  TimeRuns(state, scratch, arguments);
}
BENCHMARK(BM_ZanOpticsTenThousandPositions)->Arg(0)->Arg(1)->ArgName("json_table")->Unit(benchmark::kMillisecond);

void BM_ZanPlotSvg(benchmark::State& state) {
  ScratchDirectory scratch;
  TimeRuns(state, scratch, {"plot", ZAN_SOURCE_DIR "/examples/dba_ring.zan", "-o", (scratch.path / "beta.svg").string()});
}
BENCHMARK(BM_ZanPlotSvg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
