// zan ensemble, shared by `zan` (threads) and `zan-mpi` (MPI ranks): the command runs on
// whichever work-distribution back end it is given.
#pragma once

#include <vector>

#include "cli/zan_cli.h"
#include "studies/distribution/unit_distribution.h"

namespace zan::cli {

std::vector<OptionSpec> EnsembleOptions();
std::string EnsembleUsage();
// Runs the study with `distributor`; only the process that gathers writes files and reports.
int RunEnsemble(const ParsedArgs& args, Streams io, UnitDistributor& distributor);

}  // namespace zan::cli
