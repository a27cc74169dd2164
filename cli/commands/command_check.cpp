// zan check LATTICE: reads and expands a lattice file and reports what the reader says.
#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"

namespace zan::cli {
namespace {

int RunCheck(const ParsedArgs& args, Streams io) {
  Workspace workspace;
  return LoadLattice(workspace, args.positional[0], "", io, &io.out) ? kExitOk : kExitUserError;
}

}  // namespace

Command CheckCommand() {
  return {"check", "read and expand a lattice file, report its errors",
          "Usage: zan check LATTICE\n\n"
          "Reads the lattice file, expands its last segment and prints the reader's messages\n"
          "and the \"Read ...\" line. Exit status 1 when the file cannot be read, has lattice\n"
          "errors (\"LATTICE ERROR\" lines) or expands to no position.\n",
          {}, RunCheck, 1};
}

}  // namespace zan::cli
