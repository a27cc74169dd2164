/*
 * Turns the command line into an OpticsJob, loads the lattice it names, runs the optics and works
 * out the range and step of the sampled curves. ParseOpticsJob checks option values without
 * touching a lattice, so start markers and the plot range are judged later, against the loaded
 * model. LoadLattice has to succeed on the workspace before RunOpticsJob, which passes its
 * settings on through the session and the model's initial optics. For the curves the order is
 * SamplingOf, ClipSamplingRange, SamplingError, since each works on the sampling that the step
 * before it leaves. Failures come back as a text or as a message on io.err with false.
 */
#include "cli/jobs/optics_job.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "cli/jobs/shared_options.h"
#include "cli/support/log_stream.h"
#include "core/text/format.h"
#include "core/files/lattice_reader.h"

namespace zan::cli {
namespace {

// A finite number, or nothing when the text is not one.
std::optional<double> FiniteNumber(std::string_view text) {
  // Infinity and NaN are dropped here, so the later comparisons, such as SMIN < SMAX, only meet
  // finite values.
  const std::optional<double> value = ParseNumber(text);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

// An absent option and a bad value both return nothing; only `error` tells them apart. An earlier
// message is kept, so the first bad option is the one reported.
std::optional<double> NumberOption(const ParsedArgs& args, const std::string& name, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return std::nullopt;
  const std::optional<double> value = FiniteNumber(*text);
  if (!value && error.empty()) error = "option " + name + " needs a number, not \"" + *text + "\"";
  return value;
}

}  // namespace

std::vector<OptionSpec> OpticsJobOptions() {
  // The values are read and checked by ParseOpticsJob, which the Python module shares.
  return {SegmentOption(),
          {"--start", true, {}, "CHOICE", "periodic (default), symmetric, initial, final or marker:NAME"},
          {"--dpp", true, {}, "PERCENT", "momentum deviation of the run [%]"},
          {"--momentum", true, {}, "PERCENT", "momentum mode: three columns at 0, -PERCENT and +PERCENT [%]"},
          {"--nonlinear", false, {}, "", "sextupole and multipole kicks on"},
          {"--range", true, {}, "SMIN:SMAX", "plot range for the sampled curves [m] (default: whole lattice)"},
          {"--resolution", true, {}, "DS", "step of the sampled curves [m] (default: range/2000)"}};
}

std::optional<OpticsJob> ParseOpticsJob(const ParsedArgs& args, std::string& error) {
  OpticsJob job;
  job.latticeFile = args.positional.empty() ? std::string() : args.positional[0];
  job.segment = ToUpper(args.Value("--segment").value_or(""));
  job.start = args.Value("--start").value_or("periodic");
  job.nonlinear = args.Has("--nonlinear");
  // Without a usable --dpp the default of 0.0 stays in the job.
  if (auto dpp = NumberOption(args, "--dpp", error)) job.dppPercent = *dpp;
  job.momentumPercent = NumberOption(args, "--momentum", error);
  job.resolution = NumberOption(args, "--resolution", error);
  // One test covers the three number options above. `error` must therefore be empty on entry: a
  // text left in it by the caller would end the parse here.
  if (!error.empty()) return std::nullopt;
  // The test is on the value, not on whether --dpp was given, so "--dpp 0 --momentum 2" is
  // accepted.
  if (job.momentumPercent && job.dppPercent != 0.0) {
    error = "--dpp and --momentum cannot be combined";
    return std::nullopt;
  }
  // Zero has to be refused here, because SamplingError only judges steps above zero.
  if (job.resolution && !(*job.resolution > 0.0)) {
    error = "--resolution must be positive";
    return std::nullopt;
  }
  // The text is split at its first colon: "0:12.5" gives a = 0 and b = 12.5. Without a colon both
  // stay empty, and "5:5" fails because the range must have a width. sMin and sMax are set
  // together or not at all.
  if (const std::optional<std::string> range = args.Value("--range")) {
    const size_t colon = range->find(':');
    const std::optional<double> a =
        colon == std::string::npos ? std::nullopt : FiniteNumber(range->substr(0, colon));
    const std::optional<double> b =
        colon == std::string::npos ? std::nullopt : FiniteNumber(range->substr(colon + 1));
    if (!a || !b || !(*a < *b)) {
      error = "--range needs SMIN:SMAX with SMIN < SMAX, not \"" + *range + "\"";
      return std::nullopt;
    }
    job.sMin = *a;
    job.sMax = *b;
  }
  return job;
}

bool LoadLattice(Workspace& workspace, const std::string& latticeFile, const std::string& segment,
                 Streams io, std::ostream* messages) {
  // The sink is declared before the route that refers to it, so it is destroyed after it. It also
  // counts the lattice errors, which are read further down once the file is through.
  StreamLogSink sink(messages != nullptr ? *messages : io.err);
  ScopedLogSink route(workspace.log, sink);
  // Only the chosen segment is expanded, so that faults of other segments do not count.
  if (!ReadLatticeFile(latticeFile, workspace.lattice, workspace.log, segment)) return false;
  // This test comes before the error count, so a mistyped segment name is reported as such. The
  // lookup uses the name as CutName returns it, while the message shows the name as it was passed
  // in.
  if (!segment.empty() && SegmentIndex(workspace.lattice, CutName(segment)) < 0) {
    io.err << "zan: no segment \"" << segment << "\" in " << latticeFile << "\n";
    return false;
  }
  if (sink.latticeErrors > 0) {
    io.err << "zan: " << latticeFile << " has " << sink.latticeErrors << " lattice error(s)\n";
    return false;
  }
  // This catches a lattice that was read without a counted error but still has no valid expansion.
  if (!workspace.lattice.flags.latticeValid) {
    io.err << "zan: the lattice of " << latticeFile << " does not expand to any position\n";
    return false;
  }
  return true;
}

bool RunOpticsJob(Workspace& workspace, OpticsSession& session, const OpticsJob& job,
                  OpticsRunReport& report, Streams io) {
  LatticeModel& model = workspace.lattice;
  // -1 stands for "no marker found yet"; the other branches either set a choice or return.
  int choice = -1;
  if (job.start == "periodic") {
    choice = kStartPeriodic;
  } else if (job.start == "symmetric") {
    choice = kStartSymmetric;
  } else if (job.start == "initial") {
    choice = kStartInitial;
  } else if (job.start == "final") {
    choice = kStartFinal;
  } else if (job.start.rfind("marker:", 0) == 0) {
    // The 7 is the length of "marker:". The rest is put in upper case before the comparison, so
    // "marker:m1" looks for M1.
    const std::string name = ToUpper(job.start.substr(7));
    const std::vector<int> markers = OpticsMarkerPositions(model);
    for (size_t k = 0; k < markers.size(); ++k) {
      // Markers are numbered after the four fixed starts, in the order of OpticsMarkerPositions:
      // the first one (k = 0) becomes kStartFinal + 1. The loop does not stop at a match, so of
      // several markers with the same name the last one is taken.
      if (model.lattice[static_cast<size_t>(markers[k])].name == name) choice = kStartFinal + 1 + static_cast<int>(k);
    }
    if (choice < 0) {
      io.err << "zan: no OpticsMarker \"" << name << "\" in the lattice\n";
      return false;
    }
  } else {
    io.err << "zan: unknown start \"" << job.start << "\" (periodic, symmetric, initial, final, marker:NAME)\n";
    return false;
  }
  const int start = SelectStart(session.options, model, choice);
  session.state.nonlinearKicks = job.nonlinear;
  session.options.momentumMode = job.momentumPercent.has_value();
  // The session setting stays in percent, while the model's dpp below is a fraction: --dpp 2 gives
  // 2 here and 0.02 there. In momentum mode the model's own deviation is set to 0, so that the
  // first column is the on-momentum one.
  session.options.momentumSetting = job.momentumPercent.value_or(job.dppPercent);
  model.glob.initialOptics.dpp = job.momentumPercent ? 0.0 : 0.01 * job.dppPercent;
  AllocateOpticsTable(session.table, model);
  report = OpticsRun(session, model, start);
  // Indexed by column: the first has no suffix, and the other two follow the order 0, -d, +d of
  // momentum mode. A further column would need an entry here.
  static constexpr const char* kColumnNames[] = {"", " at -dp/p", " at +dp/p"};
  for (int c = 0; c < report.columns; ++c) {
    if (report.failed[static_cast<size_t>(c)]) {
      io.err << "zan: no " << (job.start == "symmetric" ? "symmetric" : "periodic") << " solution"
             << kColumnNames[c] << "; the optics were propagated from the start values\n";
    }
  }
  return true;
}

// The default step comes from the range as asked for, before any clipping: a whole lattice of 240
// m gives 0.12 m. ClipSamplingRange leaves ds alone, so a range of -10:30 on a 20 m lattice keeps
// 40/2000 = 0.02 m and ends up with 1000 steps.
FineSamplingOptions SamplingOf(const OpticsJob& job, double length) {
  FineSamplingOptions options;
  options.sMin = job.sMin.value_or(0.0);
  options.sMax = job.sMax.value_or(length);
  options.ds = job.resolution.value_or((options.sMax - options.sMin) / 2000.0);
  return options;
}

// `sampling` is changed even when a message is returned: 30:40 on a 20 m lattice leaves sMin = 30
// and sMax = 20, which is how the miss is detected. The message is built from the job, so it shows
// the limits the user gave and not the clipped ones.
std::string ClipSamplingRange(const OpticsJob& job, FineSamplingOptions& sampling, double length) {
  sampling.sMin = std::max(sampling.sMin, 0.0);
  sampling.sMax = std::min(sampling.sMax, length);
  if (sampling.sMax > sampling.sMin) return {};
  return "the range " + FormatGeneral(job.sMin.value_or(0.0), 8) + ":" + FormatGeneral(job.sMax.value_or(length), 8) +
         " lies outside the lattice (0 to " + FormatGeneral(length, 8) + " m)";
}

// Meant for the clipped range, so that only steps inside the lattice count. A width of 200 m at
// 0.001 m would be 200000 steps and is refused. The test on ds keeps the division away from zero.
std::string SamplingError(const FineSamplingOptions& sampling) {
  const double width = sampling.sMax - sampling.sMin;
  if (sampling.ds > 0.0 && width / sampling.ds > kMaxSamplingSteps) {
    return "--resolution " + FormatGeneral(sampling.ds, 6) + " gives more than " +
           FormatGeneral(kMaxSamplingSteps, 6) + " steps over the plot range of " + FormatGeneral(width, 6) +
           " m";
  }
  return {};
}

}  // namespace zan::cli
