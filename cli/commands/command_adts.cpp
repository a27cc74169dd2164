// zan adts LATTICE: the tune shift with amplitude from tracked particles of growing invariant
// in three excitation patterns; writes NAME_adts.txt.
#include <ostream>
#include <system_error>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/jobs/tracking_job.h"
#include "cli/support/output_directory.h"
#include "cli/support/result_files.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/output/optics_output.h"
#include "tracking/spectrum/adts_scan.h"

namespace zan::cli {
namespace {

// Indexed by a series' position in the result, so the order must match the scan's and a fourth
// series would read past the end.
constexpr const char* kJsonNames[3] = {"Qxx", "Qxy", "Qyy"};

// A tune shift, null for a lost particle.
Json ShiftJson(double dq) { return dq == kAdtsLost ? Json(nullptr) : Json(dq); }

std::string AdtsJson(const AdtsResult& result) {
  Json series = Json::array();
  for (size_t s = 0; s < result.series.size(); ++s) {
    const AdtsSeries& one = result.series[s];
    Json points = Json::array();
    // Starts at 1, so entry 0 of a series is left out: four entries give three points, and a
    // series with one entry or none gives an empty array.
    for (size_t k = 1; k < one.twoJx.size(); ++k) {
      points.push_back({{"two_jx", one.twoJx[k]}, {"two_jy", one.twoJy[k]}, {"dqx", ShiftJson(one.dqx[k])},
                        {"dqy", ShiftJson(one.dqy[k])}});
    }
    series.push_back({{"name", kJsonNames[s]}, {"points", std::move(points)}});
  }
  return JsonLine({{"series", std::move(series)}}) + "\n";
}

// Checks the options first, then the output directory, then the lattice, so a usage error ends the
// run before the lattice is opened. Results reach stdout only after the file has been committed.
int RunAdts(const ParsedArgs& args, Streams io) {
  std::string error;
  const std::optional<TrackingJob> job = ParseTrackingJob(args, error);
  // The default-constructed options supply the fallbacks for --steps and --turns, so the defaults
  // quoted in the help text must follow them.
  AdtsOptions options;
  const double steps = NumberOr(args, "--steps", options.steps, error);
  const double turns = NumberOr(args, "--turns", options.turns, error);
  options.steps = static_cast<int>(steps);
  options.turns = static_cast<int>(turns);
  // --steps and the range of --turns are checked by their declarations; a power of two here.
  if (error.empty() && !ValidSpectrumTurns(options.turns)) {
    error = "--turns must be a power of two from 16 to 2048";
  }
  // Both tests are needed: a job can parse well while --turns is 100, which is in range but no
  // power of two.
  if (!job || !error.empty()) {
    io.err << "zan adts: " << error << "\n";
    return kExitUsage;
  }
  const std::optional<std::string> out = OutputDirectory(args, "adts", io.err);
  if (!out) return kExitUserError;
  const std::string& directory = *out;
  Workspace workspace;
  const OpenedTracking opened = OpenTracking(workspace, *job, "adts", io);
  if (!opened.setup) return kExitUserError;
  // A plain pointer into opened, which owns the setup and has to outlive the scan.
  const TrackingSetup* setup = opened.setup.get();
  options.elementApertures = job->elementApertures;
  options.aperxMm = job->aperxMm;
  options.aperyMm = job->aperyMm;
  // Progress counts the particles of the three series (a shortened vertical series ends early).
  InterruptibleWork work(io.err, "particles");
  const int total = 3 * options.steps;
  int tracked = 0;
  const AdtsResult result = work.Run([&] {
    // Raises the count before reporting, so the first particle shows as 1. The counter is a plain
    // int captured by reference, so this callback must not run on two threads at once.
    return RunAdtsScan(*setup, options, work.Stop(), {}, [&](const AdtsStep&) { work.Report(++tracked, total); });
  });
  // Leaves before a file is queued, so partial series are neither printed nor saved.
  if (work.Interrupted()) {
    work.ReportInterrupted(io.err, "adts", "tracked", "no result");
    return kExitUserError;
  }
  const std::string path = OpticsOutputBase(setup->Model(), directory) + "_adts.txt";
  ResultFiles files("adts", io.err);
  files.AddText(path, AdtsText(result));
  if (!files.Commit(result.complete)) return kExitUserError;
  // The text file is written either way; --json changes stdout only.
  if (args.Has("--json")) {
    io.out << AdtsJson(result);
  } else {
    io.out << AdtsText(result) << "\nData saved to text file " << path << "\n";
  }
  // Decided last, so a run whose momentum failed still saves and prints its result before the exit
  // status tells.
  return MomentumFailedExit(opened, "adts", io.err);
}

}  // namespace

Command AdtsCommand() {
  // Starts from the options shared with other tracking jobs; this command's own are appended
  // below.
  std::vector<OptionSpec> options = TrackingJobOptions();
  const std::vector<OptionSpec> more = {
      {"--steps", true, {ValueKind::kWhole, 1, 1, 1.0, 10000.0}, "N", "steps per series (default 50)"},
      {"--turns", true, {ValueKind::kWhole, 1, 1, 16.0, 2048.0}, "N", "turns per particle, a power of two (default 128)"},
      OutOption("write the file into DIR (made when missing)"),
      JsonOption("one JSON object: {\"series\": [{\"name\": \"Qxx\"|\"Qxy\"|\"Qyy\", \"points\": [{\"two_jx\", "
                 "\"two_jy\", \"dqx\", \"dqy\"}]}]}, 2J in m rad, tune shifts of lost steps null")};
  options.insert(options.end(), more.begin(), more.end());
  return {"adts", "tune shifts with amplitude from tracking; writes NAME_adts.txt",
          "Usage: zan adts LATTICE [OPTIONS]\n\n"
          "Tracks three series of particles of growing invariant up to the coupled acceptance\n"
          "(horizontal, coupled and vertical excitation; the vertical series is shortened when\n"
          "the vertical acceptance is below 0.3 of the horizontal) and takes the tune shifts\n"
          "from the main spectrum lines. Writes NAME_adts.txt (2Jx, 2Jy [m rad], dQx, dQy per\n"
          "step; a lost step gives 2Jx and 2Jy only) into the lattice's directory.\n",
          options, RunAdts, 1,
          "Progress goes to stderr. Ctrl-C ends the run without a result or file, exit status 1.\n"
          "Without a closed orbit at --dpp the scan runs with the dp/p = 0 acceptances, as the\n"
          "window offers, and the exit status is 1.\n"};
}

}  // namespace zan::cli
