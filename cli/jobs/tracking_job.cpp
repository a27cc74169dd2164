/*
 * Reads the options that the tracking commands share and opens a tracking set-up on a lattice.
 * OpenTracking runs the whole chain: load the lattice, solve the periodic optics at dp/p = 0,
 * build the set-up from the model, then apply momentum, track point and apertures. A failure in
 * the first two steps leaves no set-up, whereas a failed orbit at the chosen momentum is only
 * marked, and the command carries on. MomentumFailedExit turns that mark into the exit code once
 * the output is written.
 */
#include "cli/jobs/tracking_job.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "cli/jobs/optics_job.h"
#include "cli/jobs/shared_options.h"
#include "core/text/format.h"
#include "optics/solution/periodic_at_zero.h"

namespace zan::cli {

std::vector<OptionSpec> TrackingJobOptions() {
  return {SegmentOption(),
          {"--dpp", true, {ValueKind::kNumber, 1, 1, -100.0, 100.0, false, "%"}, "PERCENT",
           "momentum deviation (default 0)"},
          {"--track-point", true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, "m"}, "S",
           "observation point within the first period (default 0)"},
          ApertureOption(),
          ThreadsOption()};
}

// The fallback is also returned for a bad value, so the result counts only if `error` is still
// empty afterwards. The first message is kept.
double NumberOr(const ParsedArgs& args, const std::string& name, double fallback, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return fallback;
  const std::optional<double> value = ParseNumber(*text);
  if (!value || !std::isfinite(*value)) {
    if (error.empty()) error = "option " + name + " needs a number, not \"" + *text + "\"";
    return fallback;
  }
  return *value;
}

std::optional<TrackingJob> ParseTrackingJob(const ParsedArgs& args, std::string& error) {
  TrackingJob job;
  job.latticeFile = args.positional.empty() ? std::string() : args.positional[0];
  job.segment = ToUpper(args.Value("--segment").value_or(""));
  job.dppPercent = NumberOr(args, "--dpp", 0.0, error);
  job.trackPoint = NumberOr(args, "--track-point", 0.0, error);
  job.threads = static_cast<int>(NumberOr(args, "--threads", 0.0, error));
  // "25,10" gives half-axes for the whole lattice and switches the elements' own apertures off.
  // Both numbers are needed, so a text without a comma is refused. The job is changed only after
  // every test has passed.
  if (const std::optional<std::string> aperture = args.Value("--aperture")) {
    const size_t comma = aperture->find(',');
    const std::optional<double> ax = ParseNumber(aperture->substr(0, comma));
    const std::optional<double> ay =
        comma == std::string::npos ? std::nullopt : ParseNumber(aperture->substr(comma + 1));
    if (!ax || !ay || !(*ax > 0.0) || !(*ay > 0.0) || !std::isfinite(*ax) || !std::isfinite(*ay)) {
      if (error.empty()) error = "--aperture needs two positive numbers AX,AY [mm], not \"" + *aperture + "\"";
    } else {
      job.elementApertures = false;
      job.aperxMm = *ax;
      job.aperyMm = *ay;
    }
  }
  // Stricter than the declared limits, which let the end points through: at -100 % no momentum
  // would be left, and +100 % is refused as well.
  if (std::abs(job.dppPercent) >= 100.0 && error.empty()) error = "--dpp must lie within -100 .. 100 %";
  if (!error.empty()) return std::nullopt;
  return job;
}

// A result without a set-up is not covered: its momentumFailed is still false and would give
// kExitOk. Callers have to test `setup` first.
int MomentumFailedExit(const OpenedTracking& opened, const std::string& command, std::ostream& err) {
  if (!opened.momentumFailed) return kExitOk;
  err << "zan " << command << ": the result is that of the dp/p = 0 acceptances, not of the momentum asked for\n";
  return kExitUserError;
}

// Takes percent, not the fraction that SetTrackMomentum gets. The number is formatted with
// padding, which is trimmed so that 50 reads "50.00".
std::string MomentumTooLargeText(double dppPercent) {
  return "Closed orbit or periodic solution not found. Momentum deviation of dp/p = " +
         TrimSpaces(FormatFixed(dppPercent, 12, 2)) + " % is too large.";
}

bool PeriodicSolutionAtZero(LatticeModel& model, const std::string& command, Streams io) {
  if (!SolvePeriodicAtZero(model)) {
    io.err << "zan " << command << ": no periodic solution at dp/p = 0\n";
    return false;
  }
  return true;
}

bool LoadPeriodicLattice(Workspace& workspace, const std::string& latticeFile,
                         const std::string& segment, const std::string& command, Streams io) {
  // The && matters: the solution is only attempted on a lattice that loaded, and each step writes
  // its own message.
  return LoadLattice(workspace, latticeFile, segment, io) && PeriodicSolutionAtZero(workspace.lattice, command, io);
}

OpenedTracking OpenTrackingSetup(LatticeModel& model, const TrackingJob& job, const std::string& command,
                                 Streams io) {
  OpenedTracking opened;
  // This has to come before the set-up is built, because tracking takes its start values from the
  // solution left in the model.
  if (!PeriodicSolutionAtZero(model, command, io)) return opened;
  opened.setup = std::make_unique<TrackingSetup>(model);
  // A point outside the period is moved to its nearer end without a message: with a period of 20
  // m, 35 becomes 20 and -1 becomes 0.
  const double trackPoint = std::clamp(job.trackPoint, 0.0, opened.setup->PeriodLength());
  // Percent becomes a fraction here, 2 to 0.02. The global apertures are passed even when the
  // elements' own are in use.
  const TrackMomentumResult r = opened.setup->SetTrackMomentum(job.dppPercent / 100.0, job.elementApertures,
                                                               trackPoint, job.aperxMm, job.aperyMm);
  opened.momentumFailed = r.failed;
  // The set-up is kept and returned despite the failure; only the flag and this warning tell the
  // caller.
  if (r.failed) {
    io.err << "zan " << command << ": " << MomentumTooLargeText(job.dppPercent)
           << " Tracking goes on with the dp/p = 0 acceptances.\n";
  }
  return opened;
}

OpenedTracking OpenTracking(Workspace& workspace, const TrackingJob& job, const std::string& command, Streams io) {
  if (!LoadLattice(workspace, job.latticeFile, job.segment, io)) return {};
  return OpenTrackingSetup(workspace.lattice, job, command, io);
}

}  // namespace zan::cli
