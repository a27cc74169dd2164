// zan save LATTICE -o FILE: reads a lattice and writes it back in ZAN's own format, which
// normalises its layout (a formatter).
#include <ostream>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "core/files/document.h"
#include "core/files/lattice_writer.h"

namespace zan::cli {
namespace {

int RunSave(const ParsedArgs& args, Streams io) {
  const std::optional<std::string> name = args.Value("-o");
  if (!name || name->empty()) {
    io.err << "zan save: -o FILE is required\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], "", io)) return kExitUserError;
  // Written directly rather than through the main window's Save, which also writes the settings
  // file of the target directory: the command line has no settings to write, and an existing
  // settings file there must stay as it is. Lower case as Save writes it (the reader
  // upper-cases everything, so it reads back the same).
  workspace.lattice.latticeFileName = *name;  // as Save as: the text names the file it is in
  if (!WriteLowerCaseFile(*name, GenerateLatticeText(workspace.lattice, LatticeFormat::kZan))) {
    io.err << "zan save: could not write " << *name << "\n";
    return kExitUserError;
  }
  io.out << "Wrote " << *name << ": " << workspace.lattice.definedElements.size() << " elements and "
         << workspace.lattice.segments.size() << " segments.\n";
  return kExitOk;
}

}  // namespace

Command SaveCommand() {
  return {"save", "read a lattice and write it back in ZAN's own format",
          "Usage: zan save LATTICE -o FILE\n\n"
          "Reads the lattice file and writes its definitions to FILE in ZAN's own format, as\n"
          "File > Save as does, in lower case. A lattice with errors is not written.\n\n"
          "  -o FILE             the file to write (may be the lattice file itself)\n",
          {{"-o"}}, RunSave, 1};
}

}  // namespace zan::cli
