// zan currents LATTICE: the power-supply currents of the lattice's magnets from its calibration
// and allocation files, as the currents window computes them, with the snapshot and device
// exports.
#include <iomanip>
#include <ostream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/output_directory.h"
#include "core/text/format.h"
#include "studies/currents/currents_export.h"
#include "studies/currents/currents_table.h"

namespace zan::cli {
namespace {

// Converts the strengths once into a table that serves both the snapshot and the printed list; the
// device file is made from the model itself. The list is still printed when an export fails.
int RunCurrents(const ParsedArgs& args, Streams io) {
  const std::optional<std::string> out = OutputDirectory(args, "currents", io.err);
  if (!out) return kExitUserError;
  const std::string& directory = *out;
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], args.Value("--segment").value_or(""), io)) {
    return kExitUserError;
  }
  LatticeModel& model = workspace.lattice;
  // Tested before the table is built, so a lattice without its side files leaves no export behind.
  if (!model.flags.currentsAvailable) {
    io.err << "zan currents: no currents without both side files: the lattice must name a calibration file and "
              "an allocation file that can be read\n";
    return kExitUserError;
  }
  // The conversion logs every strength it reads; only its errors are shown.
  MessageLog conversion;
  CollectingTraceSink trace;
  const CurrentTable table = BuildCurrentTable(model, trace, conversion);
  std::vector<std::string> messages;
  const CurrentsExportData data;
  // Each result is kept in its own bool, so both exports are tried even when the first fails; an
  // empty return counts as failure.
  const bool snap = !WriteSnapshot(model, table, data, directory, messages).empty();
  const bool dev = !WriteDeviceFile(model, data, directory, messages, conversion).empty();
  // Read only after WriteDeviceFile, which logs into the same conversion log as the table. The
  // match is on upper-case ERROR anywhere in the line.
  for (const std::string& line : conversion.HeldLines()) {
    if (line.find("ERROR") != std::string::npos) io.err << line << "\n";
  }
  for (const std::string& line : messages) io.err << line << "\n";
  // Column widths 26, 5 and 14 must match those of the rows below. A width holds for one item
  // only, while left and right persist and so are switched again in every row.
  io.out << std::left << std::setw(26) << "Power Supply" << std::right << std::setw(5) << "N" << std::setw(14)
         << "Current [A]" << "\n";
  for (const PowerSupplySummary& s : table.supplies) {
    io.out << std::left << std::setw(26) << s.name << std::right << std::setw(5) << s.count << std::setw(14)
           << FormatFixed(s.meanCurrent, 8, 3) << "\n";
  }
  // One failed export is enough for a failing status, though the other file may have been written.
  return snap && dev ? kExitOk : kExitUserError;
}

}  // namespace

Command CurrentsCommand() {
  return {"currents", "power-supply currents from the calibration and allocation files",
          "Usage: zan currents LATTICE [--segment NAME] [--out DIR]\n\n"
          "Converts the strengths of the magnets into currents with the lattice's calibration\n"
          "and allocation files, prints every power supply with the number of magnets it feeds\n"
          "and their mean current, and writes the control-system exports NAME.snap and NAME.dev\n"
          "(NAME = lattice file name in lower case up to \".zan\") into the lattice's directory.\n"
          "Exit status 1 when the lattice has not both side files.\n",
          {SegmentOption(), OutOption("write the files into DIR (made when missing)")},
          RunCurrents,
          1};
}

}  // namespace zan::cli
