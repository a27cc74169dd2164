// zan coupling LATTICE: the Edwards-Teng analysis of the coupled one-turn matrix of the optics
// (periodic start), the text that the main window's "(Test)" entry writes to the diagnostics file.
#include <optional>
#include <ostream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "core/text/format.h"
#include "studies/coupling/coupling_run.h"

namespace zan::cli {
namespace {

int RunCoupling(const ParsedArgs& args, Streams io) {
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  const CouplingRun run = RunCouplingAnalysis(workspace.lattice);
  if (!run.periodic) {
    io.err << "zan coupling: no periodic solution of the uncoupled optics; the one-turn matrix is analysed all the same\n";
  }
  io.out << CouplingText(run.analysis);
  return kExitOk;
}

}  // namespace

Command CouplingCommand() {
  return {"coupling", "Edwards-Teng coupling analysis of the one-turn matrix",
          "Usage: zan coupling LATTICE [--segment NAME]\n\n"
          "Runs the optics (periodic solution) and decomposes the coupled one-turn matrix\n"
          "into two normal modes (Edwards-Teng): prints the transfer matrix, the coupling\n"
          "matrix and angle, the transformation and normal-mode matrices, the tunes and\n"
          "Twiss parameters of the two modes, and the periodic and normal-mode dispersion,\n"
          "as the \"(Test)\" entry of the main window writes them to diagzan.txt.\n",
          {SegmentOption()},
          RunCoupling,
          1};
}

}  // namespace zan::cli
