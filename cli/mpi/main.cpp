// zan-mpi: the studies of zan made of independent units, on MPI ranks started by mpirun or a
// batch system's srun: `mpirun -np N zan-mpi ensemble LATTICE ...` takes the options of
// `zan ensemble` and writes the same files; rank 0 hands the seeds out and writes, the other
// ranks compute. Messages and output come from rank 0 only.
#include <mpi.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command_ensemble.h"
#include "cli/mpi/mpi_distributor.h"

namespace {

constexpr const char* kUsage =
    "Usage: mpirun -np N zan-mpi ensemble LATTICE --seeds N --out DIR [options of zan ensemble]\n"
    "Runs `zan ensemble` on MPI ranks: rank 0 hands out the seeds and writes the results, the\n"
    "other ranks compute. `zan ensemble --help` lists the options.\n";

int Main(const std::vector<std::string>& words, zan::MpiDistributor& distributor, std::ostream& out,
         std::ostream& err) {
  if (words.empty() || words[0] != "ensemble" || words.size() == 1 || words[1] == "--help" || words[1] == "-h") {
    err << kUsage;
    return words.size() >= 2 && (words[1] == "--help" || words[1] == "-h") ? 0 : 2;
  }
  std::string error;
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  const std::optional<zan::cli::ParsedArgs> args = zan::cli::ParseArgs(rest, zan::cli::EnsembleOptions(), error);
  if (!args) {
    err << "zan-mpi ensemble: " << error << "\n";
    return 2;
  }
  if (args->help) {
    out << zan::cli::EnsembleUsage();
    return 0;
  }
  if (args->positional.size() != 1) {
    err << "zan-mpi ensemble: expected one lattice file\n";
    return 2;
  }
  if (args->Has("--threads")) err << "zan-mpi ensemble: --threads is ignored; every rank computes one seed at a time\n";
  return zan::cli::RunEnsemble(*args, {out, err}, distributor);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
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
