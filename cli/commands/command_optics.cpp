// zan optics LATTICE: the linear optics of a lattice: prints the table of lattice parameters
// and writes the optics text tables, the gnuplot files and, on request, the optics table for
// other programs (TFS, CSV or JSON).
#include <iomanip>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/commands/commands.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/output_directory.h"
#include "optics/output/optics_output.h"
#include "optics/output/optics_table_export.h"
#include "optics/parameters/parameter_table.h"

namespace zan::cli {
namespace {

// One row per line: the label, the unit and the value of every column.
void PrintParameterTable(const std::vector<ParameterRow>& rows, std::ostream& os) {
  for (const ParameterRow& row : rows) {
    // The widths only pad: a label, unit or cell longer than its width is printed whole and pushes
    // the rest of its line to the right. std::left stays set on the stream until std::right undoes
    // it, while the width has to be given for each item.
    os << std::left << std::setw(10) << row.label << " " << std::setw(8) << row.unit << std::right;
    for (const std::string& cell : row.cells) os << " " << std::setw(12) << cell;
    os << "\n";
  }
}

// Goes from the cheap checks to the lasting effects: options, lattice, directory, optics, range
// and step, and only then output. Bad options and a too fine step give kExitUsage, other failures
// kExitUserError. Once writing has begun, a failure no longer stops the run but is remembered for
// the exit status.
int RunOptics(const ParsedArgs& args, Streams io) {
  std::string error;
  const std::optional<OpticsJob> job = ParseOpticsJob(args, error);
  std::optional<TableFormat> tableFormat;
  // Looked at only when the job was parsed, so that a message from ParseOpticsJob is not replaced
  // by one about the table format.
  if (job && args.Value("--table")) {
    tableFormat = TableFormatFromName(*args.Value("--table"));
    if (!tableFormat) error = "--table needs tfs, csv or json, not \"" + *args.Value("--table") + "\"";
  }
  // From here on job is dereferenced without another test, so ParseOpticsJob must fill error
  // whenever it returns no job.
  if (!error.empty()) {
    io.err << "zan optics: " << error << "\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, job->latticeFile, job->segment, io)) return kExitUserError;
  // Made only once the lattice has been read: a failed run leaves no new directory behind.
  const std::optional<std::string> directory = OutputDirectory(args, "optics", io.err);
  if (!directory) return kExitUserError;
  OpticsSession session;
  OpticsRunReport report;
  if (!RunOpticsJob(workspace, session, *job, report, io)) return kExitUserError;
  const LatticeModel& model = workspace.lattice;
  // The range and step are checked before anything is printed or written.
  OpticsOutputOptions output;
  output.directory = *directory;
  output.nonlinearKicks = job->nonlinear;
  // The position in the last row of the first column is the length of the lattice. The table must
  // have been filled for this, so it has to follow RunOpticsJob.
  const double length = session.table.columns[0].back()[kRowS];
  output.sampling = SamplingOf(*job, length);
  // Clips the range inside output.sampling and returns a message only when that cannot be done. It
  // has to come before SamplingError, which is given the clipped range together with the step.
  if (const std::string outside = ClipSamplingRange(*job, output.sampling, length); !outside.empty()) {
    io.err << "zan optics: " << outside << "\n";
    return kExitUserError;
  }
  if (const std::string tooFine = SamplingError(output.sampling); !tooFine.empty()) {
    io.err << "zan optics: " << tooFine << "\n";
    return kExitUsage;
  }
  PrintParameterTable(ParameterTable(session.table, session.options, model, 0), io.out);
  StreamLogSink sink(io.err);
  // Sends the log to stderr until the function ends, which covers both writers below. Declared
  // after sink, route is destroyed first, so the log does not keep a sink that is gone.
  ScopedLogSink route(workspace.log, sink);
  bool written = true;
  io.out << "\n";
  // Runs through all results even after a failure: files that were written are still named on
  // stdout, while one failed file makes written false for good.
  for (const OpticsOutputResult& result : WriteOpticsFiles(session.table, model, output, workspace.log)) {
    if (result.ok) io.out << result.message << "\n";
    written = written && result.ok;
  }
  if (tableFormat) {
    // Tried even when an earlier file failed. An empty path means that the table was not written.
    const std::optional<std::string> path = WriteOpticsTableFile(
        session.table, model, *tableFormat, OpticsOutputBase(model, output.directory), workspace.log);
    if (path) io.out << "Optics table written to " << *path << "\n";
    written = written && path.has_value();
  }
  // A periodic or symmetric solution can fail while RunOpticsJob still returns true; the optics
  // are then written from the start values, and only the report turns that into a failing exit
  // status.
  return written && !report.AnyFailed() ? kExitOk : kExitUserError;
}

}  // namespace

// Adds --out and --table to the options of the optics job, which the plot command uses too.
// --table is declared without a kind of value, so RunOptics has to check the format name itself.
Command OpticsCommand() {
  std::vector<OptionSpec> options = OpticsJobOptions();
  options.push_back(OutOption("write the files into DIR (made when missing)"));
  options.push_back({"--table", true, {}, "FORMAT",
                     "also write the optics table, one row per position, as tfs (NAME_optics.tfs), csv "
                     "(NAME_optics.csv) or json (NAME_optics.json, with the lattice summary and its units)"});
  return {"optics", "compute the linear optics, print the parameters, write the optics files",
          "Usage: zan optics LATTICE [OPTIONS]\n\n"
          "Computes the linear optics of the lattice (by default from the periodic solution),\n"
          "prints the table of lattice parameters and the optics at the lattice start, and\n"
          "writes into the lattice's directory (NAME = lattice file name up to its first \".\"):\n"
          "  NAME_data.txt, NAME_data.html  lattice parameters and radiation integrals\n"
          "  NAME_beta.txt                  element list, optics after every element, sampled curves\n"
          "  NAME_mag.txt                   positions and strengths of the magnets\n"
          "  NAME_mcod.out, NAME_beta.out   gnuplot data: magnet symbols, sampled curves\n"
          "  NAME_beta.gp                   gnuplot commands (run gnuplot there: NAME_beta.eps)\n"
          "Exit status 1 also when the periodic or symmetric solution fails (the optics are\n"
          "then propagated from the start values and written all the same).\n",
          options, RunOptics, 1};
}

}  // namespace zan::cli
