// The options every optics-based zan command shares (--segment, --start, --dpp, --momentum,
// --nonlinear, --range, --resolution), and the steps that read a lattice and run its optics.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "core/workspace.h"
#include "optics/output/fine_sampling.h"
#include "optics/solution/optics_run.h"

namespace zan::cli {

struct OpticsJob {
  std::string latticeFile;
  std::string segment;          // empty: the last segment of the file
  std::string start = "periodic";  // periodic | symmetric | initial | final | marker:NAME
  double dppPercent = 0.0;      // momentum deviation of a single off-momentum run
  std::optional<double> momentumPercent;  // momentum mode: columns at 0, -d, +d
  bool nonlinear = false;       // sextupole and multipole kicks on
  std::optional<double> sMin, sMax;  // plot range, default the whole lattice
  std::optional<double> resolution;  // fine-sampling step [m]
};

// The options of OpticsJob, to add to a command's own options.
std::vector<OptionSpec> OpticsJobOptions();
// The lines of a usage text that describe those options.

// Reads the options; on a bad value returns nothing and sets `error`.
std::optional<OpticsJob> ParseOpticsJob(const ParsedArgs& args, std::string& error);

// Reads and expands the lattice file (and the chosen segment). The workspace log's lines (the
// reader's messages and the "Read ..." line) go to `messages`, io.err when null. Returns false,
// with a message on io.err, when the file cannot be read, the lattice has errors or does not
// expand.
bool LoadLattice(Workspace& workspace, const std::string& latticeFile, const std::string& segment,
                 Streams io, std::ostream* messages = nullptr);

// Runs the optics of a loaded lattice as the job says. Returns false, with a message on io.err,
// for an unknown start choice; a failed periodic or symmetric solution is reported on io.err
// but the optics are still tabulated from the start values (returns true then, `report` says
// which column failed).
bool RunOpticsJob(Workspace& workspace, OpticsSession& session, const OpticsJob& job,
                  OpticsRunReport& report, Streams io);

// The fine-sampling range and step of the job for a lattice of circumference `length`:
// the whole lattice and a 2000th of the range unless given.
FineSamplingOptions SamplingOf(const OpticsJob& job, double length);

// The range cut to the lattice (0 to `length`); empty when some of it is left, else the
// message that the range lies outside the lattice.
std::string ClipSamplingRange(const OpticsJob& job, FineSamplingOptions& sampling, double length);

// At most this many sampling steps over the plot range, so that a tiny resolution cannot
// exhaust the memory.
inline constexpr double kMaxSamplingSteps = 100000.0;

// Empty when the sampling is within bounds, else the message that says why not.
std::string SamplingError(const FineSamplingOptions& sampling);

}  // namespace zan::cli
