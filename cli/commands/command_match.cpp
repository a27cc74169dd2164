// zan match LATTICE: optics matching. Moves the chosen knobs (--vary) until the chosen
// targets (--target SHORT=VALUE) reach their values at the matching point, prints the result
// and writes the matched lattice with -o.
#include <cmath>
#include <ostream>

#include "cli/commands/commands.h"
#include "cli/support/interruptible_work.h"
#include "cli/support/log_stream.h"
#include "cli/jobs/match_job.h"
#include "cli/jobs/optics_job.h"
#include "cli/support/output_directory.h"
#include "core/files/document.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "optics/matching/match.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_scan.h"

namespace zan::cli {
namespace {

// The knob values are read from the model and the optical values from the run, so both must
// describe the same ended matching; RunMatch calls this only after Finish(). Unlike PrintText, it
// gives the values that were not targets as well.
void PrintJson(const MatchJob& job, const MatchRun& run, LatticeModel& model, std::ostream& os) {
  // KnobValue wants a log. This local one discards what it receives, so no message can mix with
  // the JSON object.
  MessageLog quiet;
  DiscardLogSink discard;
  quiet.SetSink(&discard);
  const MatchSettings& s = job.settings;
  Json knobs = Json::object();
  // knobNames and the knobs of the settings are parallel lists: entry j of one names entry j of
  // the other.
  for (size_t j = 0; j < s.knobs.size(); ++j) knobs[job.knobNames[j]] = KnobValue(model, s.knobs[j], quiet);
  Json values = Json::object();
  // A negative mid index means that no intermediate point was chosen. The loop then stops at
  // kMatchMidBetaX, where the intermediate quantities begin, so their keys are left out instead of
  // being shown with values that mean nothing.
  const int shown = s.points.mid >= 0 ? kMatchTargetCount : kMatchMidBetaX;
  for (int i = 0; i < shown; ++i) {
    values[MatchTargetKey(i)] = run.Values()[static_cast<size_t>(i)];
  }
  Json targets = Json::object();
  // The whole range can be walked here because the selected flag decides. The keys are those used
  // for the values, so a reader of the JSON can look up a target and the value reached under the
  // same name.
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (!s.selected[static_cast<size_t>(i)]) continue;
    targets[MatchTargetKey(i)] = s.targets[static_cast<size_t>(i)];
  }
  // Only kSuccess counts as converged; the result text tells the other outcomes apart. The three
  // inner objects are moved in and must not be used afterwards.
  const Json json = {{"converged", run.Outcome() == MatchOutcome::kSuccess},
                     {"result", TrimSpaces(MatchOutcomeText(run.Outcome()))},
                     {"iterations", run.Iteration()},
                     {"dK", run.DK()},
                     {"knobs", std::move(knobs)},
                     {"values", std::move(values)},
                     {"targets", std::move(targets)}};
  os << JsonLine(json) << "\n";
}

// Prints one outcome line, the knobs as they stand in the model, and then the selected targets
// with the value reached beside the value asked for.
void PrintText(const MatchJob& job, const MatchRun& run, LatticeModel& model, std::ostream& os) {
  MessageLog quiet;
  DiscardLogSink discard;
  quiet.SetSink(&discard);
  const MatchSettings& s = job.settings;
  os << TrimSpaces(MatchOutcomeText(run.Outcome())) << " after " << run.Iteration()
     << " iterations, dK = " << FormatExponent(run.DK(), 2, 2) << "\n";
  for (size_t j = 0; j < s.knobs.size(); ++j) {
    os << "  " << job.knobNames[j] << " = " << FormatGeneral(KnobValue(model, s.knobs[j], quiet), 12) << "\n";
  }
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (!s.selected[static_cast<size_t>(i)]) continue;
    os << "  " << kMatchTargets[static_cast<size_t>(i)].shortName << " = "
       << FormatGeneral(run.Values()[static_cast<size_t>(i)], 12) << " (target "
       << FormatGeneral(s.targets[static_cast<size_t>(i)], 12) << ")\n";
  }
}

// The scan mode: one matching per step, the "_scan" table written into the lattice's directory
// (or --out DIR), each step's result printed. Exit 1 only when the file cannot be written.
int RunScan(const ParsedArgs& args, const MatchJob& job, Workspace& workspace, Streams io) {
  // The directory is settled before the scan starts, so an unusable --out costs no computing time.
  const std::optional<std::string> directory = OutputDirectory(args, "match", io.err);
  if (!directory) return kExitUserError;
  InterruptibleWork work(io.err, "scan steps");
  // The scan takes its stop signal from work, so work has to be constructed first.
  MatchScan scan(workspace.lattice, job.settings, *job.scan, work.Stop());
  // Next() returns true once the scan has ended, so progress is reported after each call that
  // leaves more to do.
  work.Run([&] {
    while (!scan.Next()) work.Report(static_cast<int>(scan.Steps().size()), job.scan->steps);
  });
  // This is checked before the file name is even formed: an interrupted scan leaves no partial
  // table behind.
  if (work.Interrupted()) {
    work.ReportInterrupted(io.err, "match", "matched", "no scan file written");
    return kExitUserError;
  }
  const std::string path = MatchScanFileName(workspace.lattice, *directory,
                                             args.Value("--suffix").value_or(""));
  // Messages about writing go to the error stream, so that standard output holds only the JSON
  // line or the note on the saved file.
  StreamLogSink sink(io.err);
  ScopedLogSink route(workspace.log, sink);
  // The file is written before anything is printed, so the path given on standard output names a
  // table that was written.
  if (!WriteMatchScanFile(path, scan, job.knobNames, workspace.log)) return kExitUserError;
  if (args.Has("--json")) {
    Json steps = Json::array();
    for (const MatchScanStep& step : scan.Steps()) {
      Json knobs = Json::object();
      // The strengths come from the record of the step, not from the model, which could show only
      // one state for all the steps.
      for (size_t j = 0; j < step.knobs.size(); ++j) knobs[job.knobNames[j]] = step.knobs[j];
      // The code is the number of the outcome enumerator, and the help of --scan lists these
      // numbers. A singular step, for example, appears with converged false and code 5, so
      // reordering MatchOutcome would change the output format.
      steps.push_back({{"value", step.value},
                       {"converged", step.outcome == MatchOutcome::kSuccess},
                       {"code", static_cast<int>(step.outcome)},
                       {"knobs", std::move(knobs)}});
    }
    io.out << JsonLine({{"file", path}, {"steps", std::move(steps)}}) << "\n";
  } else {
    io.out << "Data saved to text file " << path << "\n";
  }
  return kExitOk;
}

// The checks run from cheap to costly: --start, the lattice, the arguments, the settings.
// Arguments that do not parse give the usage exit code; settings that parse but cannot be matched
// give the user error code.
int RunMatch(const ParsedArgs& args, Streams io) {
  if (!args.Value("--start")) {
    io.err << "zan match: --start is required\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  LatticeModel& model = workspace.lattice;
  MatchJob job;
  std::string error;
  // Parsing takes the loaded model as well as the arguments, so it cannot be moved ahead of
  // LoadLattice.
  if (!ParseMatchJob(args, model, job, error)) {
    io.err << "zan match: " << error << "\n";
    return kExitUsage;
  }
  // An empty string means that the settings can be used. This check comes before the scan branch,
  // so both modes rely on it.
  if (const std::string why = MatchSettingsError(job.settings); !why.empty()) {
    io.err << "zan match: " << why << "\n";
    return kExitUserError;
  }
  // RunScan dereferences job.scan without testing it and depends on this branch. It builds its own
  // MatchScan, so the single matching below is never started in scan mode.
  if (job.scan) {
    if (const std::string why = MatchScanError(job.settings, *job.scan); !why.empty()) {
      io.err << "zan match: " << why << "\n";
      return kExitUserError;
    }
    return RunScan(args, job, workspace, io);
  }
  InterruptibleWork work(io.err, "iterations");
  // The run works on the workspace's own lattice, not on a copy made here. That is why the knob
  // values and the matched lattice text can later be taken from model.
  MatchRun run(model, job.settings, work.Stop());
  work.Run([&] {
    // Step() returns true when the matching has ended, so the last iteration gets no progress line
    // of its own; its number and dK appear in the result. Progress goes to the error stream to
    // keep the --json output clean.
    while (!run.Step()) {
      io.err << "iteration " << run.Iteration() << "  dK = " << FormatExponent(run.DK(), 2, 2) << "\n";
    }
  });
  // An interrupted run returns before Finish(), so neither a result nor a lattice file is produced
  // from a half-done matching.
  if (work.Interrupted()) {
    io.err << "zan match: interrupted after " << run.Iteration() << " iterations, nothing written\n";
    return kExitUserError;
  }
  run.Finish();
  const bool converged = run.Outcome() == MatchOutcome::kSuccess;
  // The result is printed whether or not the matching converged, so a script reading the JSON must
  // look at converged or at the exit status.
  if (args.Has("--json")) {
    PrintJson(job, run, model, io.out);
  } else {
    PrintText(job, run, model, io.out);
  }
  // This return stands before the -o branch: a matching that failed never creates or replaces the
  // output file.
  if (!converged) {
    io.err << "zan match: " << TrimSpaces(MatchOutcomeText(run.Outcome())) << "\n";
    return kExitUserError;
  }
  if (const std::optional<std::string> out = args.Value("-o")) {
    // The model takes the new file name before its text is generated, so the text is made from a
    // model that already carries that name.
    model.latticeFileName = *out;
    if (!WriteLowerCaseFile(*out, MatchedLatticeText(model))) {
      io.err << "zan match: could not write " << *out << "\n";
      return kExitUserError;
    }
  }
  return kExitOk;
}

}  // namespace

// Most options have an empty value rule, so limits and defaults such as 1 to 100 for --fraction
// are only help text here and must be kept in step with ParseMatchJob. RunMatch reads
// positional[0] unchecked and relies on one positional argument being there.
Command MatchCommand() {
  // The values are read and checked by ParseMatchJob, which the Python module shares.
  return {"match", "fit strengths (knobs) to optical targets",
          "Usage: zan match LATTICE --start CHOICE [--at POINT] --target SHORT=VALUE ... --vary NAME[,NAME...]\n"
          "                 [--mid marker:NAME] [--iterations N] [--fraction PERCENT] [--precision M]\n"
          "                 [--bends] [--segment NAME] [-o OUT.zan] [--json]\n"
          "                 [--scan SHORT=FROM:TO:STEPS [--suffix TEXT] [--out DIR]]\n\n"
          "Moves the knobs until the targets reach their values at the matching point, by damped\n"
          "Newton steps on finite-difference sensitivities, as the matching window does. Exit\n"
          "status 1 when the matching does not converge (the reason is printed).\n",
          {SegmentOption(),
           {"--start", true, {}, "CHOICE", "initial, final, periodic, symmetric or marker:NAME (an OpticsMarker)"},
           {"--at", true, {}, "POINT", "matching point: initial, final (default) or marker:NAME"},
           {"--mid", true, {}, "marker:NAME", "intermediate point, between start and matching point"},
           {"--target", true, {}, "SHORT=V",
            "a target, repeatable; SHORT is bxf axf byf ayf disf dipf oxf oxpf (matching point; orbit in mm and "
            "mrad), qx qy (phase advance from the start, units of 2 pi) or bxi ... oxpi (intermediate point)"},
           {"--vary", true, {}, "NAMES",
            "the knobs: elements (quadrupole, solenoid, bend and combined gradient, drift length) or variables of "
            "the section, comma-separated, repeatable"},
           {"--iterations", true, {}, "N", "most iterations (default 200)"},
           {"--fraction", true, {}, "PERCENT", "part of each Newton step applied, 1 to 100 (default 100)"},
           {"--precision", true, {}, "M", "done when the step falls below 10^-M, M from 2 to 20 (default 6)"},
           {"--bends", false, {}, "", "bends among the candidate knobs"},
           {"-o", true, {ValueKind::kText}, "OUT.zan", "write the matched lattice (only when the matching converged)"},
           JsonOption("print one JSON object: converged, result, iterations, dK, knobs, values, targets (keyed by "
                      "the short names, the orbit targets as oxf_mm, oxpf_mrad, oxi_mm, oxpi_mrad; with --scan: "
                      "file, and per step value, converged, code, knobs)"),
           {"--scan", true, {}, "SHORT=FROM:TO:STEPS",
            "scan mode: match for STEPS values of a target from FROM to TO, each from the starting strengths, and "
            "write LATTICE_scan.txt (result codes 0 success, 1 iterations, 2 solution lost, 3 ran off, 4 aborted, "
            "5 singular, 6 no solution)"},
           {"--suffix", true, {}, "TEXT", "the scan file is LATTICE_scan_TEXT.txt"},
           OutOption("directory of the scan file (default: the lattice's)")},
          RunMatch,
          1,
          "Ctrl-C ends the matching or the scan without a result or file, exit status 1.\n"};
}

}  // namespace zan::cli
