// What `zan track` and `zan adts` share: the lattice read and expanded, its periodic solution at
// dp/p = 0 as the start values, and a tracking set-up at the chosen momentum, track point and
// apertures.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "core/workspace.h"
#include "tracking/core/tracking_setup.h"

namespace zan::cli {

struct TrackingJob {
  std::string latticeFile;
  std::string segment;
  double dppPercent = 0.0;
  double trackPoint = 0.0;  // [m], clamped to one period
  bool elementApertures = true;  // off when --aperture gives global apertures
  double aperxMm = 50.0, aperyMm = 50.0;
  int threads = 0;
};

std::vector<OptionSpec> TrackingJobOptions();

// Reads the shared options; on a bad value returns nothing and sets `error`.
std::optional<TrackingJob> ParseTrackingJob(const ParsedArgs& args, std::string& error);

// A number option, or `fallback` when absent; a bad value sets `error`.
double NumberOr(const ParsedArgs& args, const std::string& name, double fallback, std::string& error);

// "Closed orbit or periodic solution not found. Momentum deviation of dp/p = 50.00 % is too
// large.": what a command says when there is no closed orbit at the momentum asked for.
std::string MomentumTooLargeText(double dppPercent);

// The periodic solution of the model at dp/p = 0, which tracking takes as its start values;
// false (message on io.err) when there is none.
bool PeriodicSolutionAtZero(LatticeModel& model, const std::string& command, Streams io);

// Loads the lattice and runs its periodic solution at dp/p = 0; false (message on io.err) when
// the lattice cannot be read or has none.
bool LoadPeriodicLattice(Workspace& workspace, const std::string& latticeFile,
                         const std::string& segment, const std::string& command, Streams io);

// A tracking set-up as a command opens it.
struct OpenedTracking {
  std::unique_ptr<TrackingSetup> setup;  // none when there is no stable periodic solution at dp/p = 0
  // No closed orbit at the job's momentum: tracking goes on with the dp/p = 0 acceptances, as
  // the window does, but the command does not report success.
  bool momentumFailed = false;
};

// Opens the set-up on a loaded lattice: its periodic solution at dp/p = 0 as the start values,
// then the job's momentum, track point and apertures. No set-up (message on io.err) when there
// is no stable periodic solution at dp/p = 0; a failed closed orbit at the job's momentum is
// reported on io.err with the window's warning and marked in the result.
OpenedTracking OpenTrackingSetup(LatticeModel& model, const TrackingJob& job, const std::string& command,
                                 Streams io);

// After a command's output: kExitOk, or (with a line on `err`) kExitUserError when the set-up
// had no closed orbit at the job's momentum.
int MomentumFailedExit(const OpenedTracking& opened, const std::string& command, std::ostream& err);

// Loads the lattice and opens the set-up as OpenTrackingSetup does; no set-up (message on
// io.err) when the lattice cannot be read.
OpenedTracking OpenTracking(Workspace& workspace, const TrackingJob& job, const std::string& command, Streams io);

}  // namespace zan::cli
