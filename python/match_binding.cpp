// Lattice.match and Lattice.match_scan: optics matching as zan match does it (the same options
// read by the same parser), acting on the lattice's strengths as Lattice.set does when the
// matching converges; the scan mode leaves them as they are.
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs/match_job.h"
#include "core/text/format.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_scan.h"
#include "python/bindings.h"
#include "python/interruptible.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// Shortest text that reads back as the same number.
std::string NumberText(double x) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

// The command's message about an option, with the option named as the keyword argument.
std::string AsArgumentMessage(std::string message) {
  for (size_t at = message.find("--"); at != std::string::npos; at = message.find("--", at)) message.erase(at, 2);
  return message;
}

// The keys of zan match --json.
py::dict Result(const cli::MatchJob& job, const MatchRun& run, LatticeModel& model) {
  MessageLog quiet;
  DiscardLogSink discard;
  quiet.SetSink(&discard);
  const MatchSettings& s = job.settings;
  py::dict knobs, values, targets;
  for (size_t j = 0; j < s.knobs.size(); ++j) {
    knobs[py::str(job.knobNames[j])] = KnobValue(model, s.knobs[j], quiet);
  }
  const int shown = s.points.mid >= 0 ? kMatchTargetCount : kMatchMidBetaX;
  const auto key = [](int i) { return py::str(cli::MatchTargetKey(i)); };
  for (int i = 0; i < shown; ++i) values[key(i)] = run.Values()[static_cast<size_t>(i)];
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (s.selected[static_cast<size_t>(i)]) targets[key(i)] = s.targets[static_cast<size_t>(i)];
  }
  py::dict d;
  d["converged"] = run.Outcome() == MatchOutcome::kSuccess;
  d["result"] = TrimSpaces(MatchOutcomeText(run.Outcome()));
  d["iterations"] = run.Iteration();
  d["dK"] = run.DK();
  d["knobs"] = knobs;
  d["values"] = values;
  d["targets"] = targets;
  return d;
}

// The options of zan match from the keyword arguments, numbers as the text that reads back as
// the same number.
cli::ParsedArgs MatchArgs(const std::string& start, const std::string& at, const std::optional<std::string>& mid,
                          const std::vector<std::pair<std::string, double>>& targets,
                          const std::vector<std::string>& vary, int iterations, double fractionPercent, int precision,
                          bool bends) {
  cli::ParsedArgs args;
  args.values["--start"] = start;
  args.values["--at"] = at;
  if (mid) args.values["--mid"] = *mid;
  for (const auto& [name, value] : targets) {
    if (!std::isfinite(value)) throw py::value_error("target " + name + " needs a finite number");
    args.repeated["--target"].push_back(name + "=" + NumberText(value));
  }
  args.repeated["--vary"] = vary;
  args.values["--iterations"] = std::to_string(iterations);
  args.values["--fraction"] = NumberText(fractionPercent);
  args.values["--precision"] = std::to_string(precision);
  if (bends) args.flags.insert("--bends");
  return args;
}

// The job of the options on `model`, or ValueError with the command's message.
cli::MatchJob ParseOrRaise(const cli::ParsedArgs& args, LatticeModel& model) {
  cli::MatchJob job;
  std::string error;
  if (!cli::ParseMatchJob(args, model, job, error)) throw py::value_error(AsArgumentMessage(error));
  if (const std::string why = MatchSettingsError(job.settings); !why.empty()) throw py::value_error(why);
  if (job.scan) {
    if (const std::string why = MatchScanError(job.settings, *job.scan); !why.empty()) throw py::value_error(why);
  }
  return job;
}

// Matches a copy of the model without the GIL; the lattice takes the matched strengths only
// when the matching converged, and remembers the knobs for its files.
py::dict Match(Lattice& lattice, const std::string& start, const std::string& at, const std::optional<std::string>& mid,
               const std::vector<std::pair<std::string, double>>& targets, const std::vector<std::string>& vary,
               int iterations, double fractionPercent, int precision, bool bends) {
  const cli::ParsedArgs args = MatchArgs(start, at, mid, targets, vary, iterations, fractionPercent, precision, bends);
  LatticeModel model = lattice.workspace->lattice;
  const cli::MatchJob job = ParseOrRaise(args, model);
  std::unique_ptr<MatchRun> run;
  RunInterruptible([&](const std::atomic<bool>& stop) {
    run = std::make_unique<MatchRun>(model, job.settings, &stop);
    while (!run->Step()) {
    }
    run->Finish();
  });
  py::dict result = Result(job, *run, model);
  if (result["converged"].cast<bool>()) {
    lattice.workspace->lattice = std::move(model);
  }
  return result;
}

// The scan mode: one matching per value of the scanned target, each from the lattice's
// strengths (which stay as they are); the keys of zan match --scan --json, with the "_scan"
// table written into `directory` when given (file None otherwise).
py::dict MatchScanOf(const Lattice& lattice, const std::string& start, const std::string& at,
                     const std::optional<std::string>& mid, const std::vector<std::pair<std::string, double>>& targets,
                     const std::vector<std::string>& vary, int iterations, double fractionPercent, int precision,
                     bool bends, const std::string& scanText, const std::optional<std::string>& directory,
                     const std::string& suffix) {
  cli::ParsedArgs args = MatchArgs(start, at, mid, targets, vary, iterations, fractionPercent, precision, bends);
  args.values["--scan"] = scanText;
  LatticeModel model = lattice.workspace->lattice;
  const cli::MatchJob job = ParseOrRaise(args, model);
  std::unique_ptr<MatchScan> scan;
  std::string path;
  bool written = true;
  CollectingLogSink messages;
  // Ctrl-C raises KeyboardInterrupt before anything is written: an earlier table stays.
  RunInterruptible([&](const std::atomic<bool>& stop) {
    scan = std::make_unique<MatchScan>(model, job.settings, *job.scan, &stop);
    while (!scan->Next()) {
    }
  });
  if (directory) {
    py::gil_scoped_release release;
    path = MatchScanFileName(model, *directory, suffix);
    MessageLog log;
    log.SetSink(&messages);
    written = WriteMatchScanFile(path, *scan, job.knobNames, log);
  }
  if (!written) {
    std::string text;
    for (const std::string& line : messages.lines) text += (text.empty() ? "" : "\n") + TrimSpaces(line);
    throw LatticeError(text);
  }
  py::list steps;
  for (const MatchScanStep& step : scan->Steps()) {
    py::dict knobs;
    for (size_t j = 0; j < step.knobs.size(); ++j) knobs[py::str(job.knobNames[j])] = step.knobs[j];
    py::dict d;
    d["value"] = step.value;
    d["converged"] = step.outcome == MatchOutcome::kSuccess;
    d["code"] = static_cast<int>(step.outcome);
    d["knobs"] = knobs;
    steps.append(d);
  }
  py::dict d;
  d["file"] = directory ? py::object(py::str(path)) : py::object(py::none());
  d["steps"] = steps;
  return d;
}

}  // namespace

void BindMatch(py::module_& m) {
  m.def("match", &Match, py::arg("lattice"), py::arg("start"), py::arg("at"), py::arg("mid"), py::arg("targets"),
        py::arg("vary"), py::arg("iterations"), py::arg("fraction"), py::arg("precision"), py::arg("bends"));
  m.def("match_scan", &MatchScanOf, py::arg("lattice"), py::arg("start"), py::arg("at"), py::arg("mid"),
        py::arg("targets"), py::arg("vary"), py::arg("iterations"), py::arg("fraction"), py::arg("precision"),
        py::arg("bends"), py::arg("scan"), py::arg("out"), py::arg("suffix"));
}

}  // namespace zan::python
