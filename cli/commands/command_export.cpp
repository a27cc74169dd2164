// zan export --to FORMAT LATTICE: the lattice as input for Tracy-2, elegant, MAD-X or BMAD.
#include <optional>
#include <ostream>

#include "cli/commands/commands.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "core/files/export_files.h"

namespace zan::cli {
namespace {

// The format is settled before the lattice is read, so a missing or unknown --to ends with the
// usage exit code and no file is opened. Failures after that point, in reading or writing, return
// the user-error code instead.
int RunExport(const ParsedArgs& args, Streams io) {
  const std::optional<std::string> to = args.Value("--to");
  // Every format but ZAN's own, which zan save writes.
  std::optional<LatticeFormat> format = to ? LatticeFormatFromCode(*to) : std::nullopt;
  // An empty optional compares unequal to the format, so a missing or unknown code passes through
  // unchanged and all refused cases meet in the one test below.
  if (format == LatticeFormat::kZan) format.reset();
  if (!format) {
    io.err << "zan export: --to needs one of tracy, elegant, madx, bmad"
           << (to ? ", not \"" + *to + "\"" : std::string()) << "\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], "", io)) return kExitUserError;
  // The proposed name is derived from the loaded lattice, so this has to follow LoadLattice.
  const std::string name = args.Value("-o").value_or(ProposedFileName(workspace.lattice, *format).string());
  // The sink is declared before the route that refers to it, and so is destroyed after it.
  StreamLogSink sink(io.out, &io.err);
  ScopedLogSink route(workspace.log, sink);
  return WriteLatticeFile(workspace, *format, name) ? kExitOk : kExitUserError;
}

}  // namespace

Command ExportCommand() {
  return {"export", "write a lattice as Tracy-2, elegant, MAD-X or BMAD input",
          "Usage: zan export --to tracy|elegant|madx|bmad LATTICE [-o FILE]\n\n"
          "Writes the lattice's definitions (elements, variables, segments) as input for\n"
          "another accelerator code, lower case. Without -o the file is named as the main\n"
          "window proposes, beside the lattice file: NAME_tracy.lat, NAME_ele.lat,\n"
          "NAME_madx.mad or NAME_bmad.bmad.\n",
          {{"--to", true, {ValueKind::kText}, "FORMAT", "tracy, elegant, madx or bmad"},
           {"-o", true, {ValueKind::kText}, "FILE", "the file to write"}},
          RunExport, 1};
}

}  // namespace zan::cli
