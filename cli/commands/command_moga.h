// zan moga, shared by `zan` (threads) and `zan-mpi` (MPI ranks): the command runs on whichever
// work-distribution back end it is given.
#pragma once

#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "studies/distribution/unit_distribution.h"

namespace zan::cli {

std::vector<OptionSpec> MogaOptions();
std::string MogaUsage();
// Runs the optimisation with `distributor`: the gathering process runs NSGA-II and writes the
// study directory, the others evaluate the individuals it hands out.
int RunMoga(const ParsedArgs& args, Streams io, UnitDistributor& distributor);

}  // namespace zan::cli
