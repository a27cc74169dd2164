// zan list LATTICE: the expanded structure of a lattice, position by position.
#include "cli/commands/commands.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "core/text/format.h"
#include "core/expansion/lattice_listing.h"

namespace zan::cli {
namespace {

// The segment name is upper-cased before loading, and an empty name is passed without --segment.
// When LoadLattice fails, nothing is printed here, only the exit code is returned.
int RunList(const ParsedArgs& args, Streams io) {
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  // The sink is attached after loading, so of what goes through workspace.log only the listing is
  // routed to standard output.
  StreamLogSink sink(io.out);
  ScopedLogSink route(workspace.log, sink);
  ListLattice(workspace.lattice, workspace.log);
  return kExitOk;
}

}  // namespace

Command ListCommand() {
  return {"list", "print the expanded structure of a lattice",
          "Usage: zan list LATTICE [--segment NAME]\n\n"
          "Prints the names of all positions of the expanded lattice (\"-\" marks a reversed\n"
          "element) and their number. The reader's messages go to standard error.\n",
          {SegmentOption()}, RunList, 1};
}

}  // namespace zan::cli
