// zan-mpi: the studies of zan made of independent units, on MPI ranks started by mpirun or a
// batch system's srun: `mpirun -np N zan-mpi ensemble LATTICE ...` takes the options of
// `zan ensemble` and writes the same files, and `zan-mpi moga` those of `zan moga`; rank 0
// hands the units out (seeds, individuals) and writes, the other ranks compute. Messages and
// output come from rank 0 only.
#include <mpi.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command_ensemble.h"
#include "cli/commands/command_moga.h"
#include "cli/mpi/mpi_distributor.h"

namespace {

constexpr const char* kUsage =
    "Usage: mpirun -np N zan-mpi ensemble LATTICE --seeds N --out DIR [options of zan ensemble]\n"
    "       mpirun -np N zan-mpi moga LATTICE --vary F1,F2,... --out DIR [options of zan moga]\n"
    "Runs `zan ensemble` or `zan moga` on MPI ranks: rank 0 hands out the seeds or individuals\n"
    "and writes the results, the other ranks compute. `zan ensemble --help` and\n"
    "`zan moga --help` list the options.\n";

// The commands zan-mpi runs: their options, help and the run on a distributor.
struct MpiCommand {
  const char* name;
  std::vector<zan::cli::OptionSpec> (*options)();
  std::string (*usage)();
  int (*run)(const zan::cli::ParsedArgs&, zan::cli::Streams, zan::UnitDistributor&);
  const char* units;  // what one rank computes at a time, for the --threads note
};
const MpiCommand kCommands[] = {
    {"ensemble", zan::cli::EnsembleOptions, zan::cli::EnsembleUsage, zan::cli::RunEnsemble, "seed"},
    {"moga", zan::cli::MogaOptions, zan::cli::MogaUsage, zan::cli::RunMoga, "individual"},
};

int Main(const std::vector<std::string>& words, zan::MpiDistributor& distributor, std::ostream& out,
         std::ostream& err) {
  const MpiCommand* command = nullptr;
  for (const MpiCommand& c : kCommands) {
    if (!words.empty() && words[0] == c.name) command = &c;
  }
  if (command == nullptr || words.size() == 1) {
    const bool help = !words.empty() && (words[0] == "--help" || words[0] == "-h");
    (help ? out : err) << kUsage;
    return help ? 0 : 2;
  }
  const std::string prefix = std::string("zan-mpi ") + command->name + ": ";
  std::string error;
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  const std::optional<zan::cli::ParsedArgs> args = zan::cli::ParseArgs(rest, command->options(), error);
  if (!args) {
    err << prefix << error << "\n";
    return 2;
  }
  if (args->help) {
    out << command->usage();
    return 0;
  }
  if (args->positional.size() != 1 && !args->Has("--write")) {
    err << prefix << "expected one lattice file\n";
    return 2;
  }
  if (args->Has("--threads")) {
    err << prefix << "--threads is ignored; every rank computes one " << command->units << " at a time\n";
  }
  return command->run(*args, {out, err}, distributor);
}

}  // namespace

int main(int argc, char** argv) {
  // Rank 0 computes on a thread of its own beside the hand-out loop; only the main thread
  // calls MPI.
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int code = 0;
  {
    zan::MpiDistributor distributor;
    std::ostringstream quiet;
    const bool speaks = distributor.Rank() == 0;
    code = Main(std::vector<std::string>(argv + 1, argv + argc), distributor, speaks ? std::cout : quiet,
                speaks ? std::cerr : quiet);
    distributor.Finish();
  }
  // Every rank ends with rank 0's exit status.
  MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return code;
}
