// zan match LATTICE: optics matching. Moves the chosen knobs (--vary) until the chosen
// targets (--target SHORT=VALUE) reach their values at the matching point, prints the result
// and writes the matched lattice with -o.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "cli/commands.h"
#include "cli/log_stream.h"
#include "cli/optics_job.h"
#include "core/files/document.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"
#include "optics/match.h"
#include "optics/match_knobs.h"
#include "optics/match_points.h"
#include "optics/match_scan.h"

namespace zan::cli {
namespace {

// Turns the command line into a matching job, runs it on the loaded lattice and reports the
// result. RunMatch loads the lattice first, because ParseMatchJob looks up markers and knobs in
// it. The filled job then goes either to RunScan, which matches once per scan value and writes a
// table, or to a single MatchRun whose result is printed and, after convergence, written as a
// lattice. Knob names and knob ids are parallel lists, and the printing code relies on their
// common order. Progress and errors go to the error stream, results to the output stream.
struct MatchJob {
  MatchSettings settings;
  std::vector<std::string> knobNames;
  std::optional<MatchScanRange> scan;
};

// Shortest decimal text that reads back as the same double; null when not finite.
std::string JsonNumber(double x) {
  if (!std::isfinite(x)) return "null";
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // are enough and the error code needs no test.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

// Puts a backslash before each quote and backslash, so the path a\b is written as "a\\b"; other
// bytes are copied as they are.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The choice whose label is `name` ("marker:NAME" for a marker), or nothing.
const MatchPointChoice* FindChoice(const std::vector<MatchPointChoice>& choices, const std::string& name) {
  // Matching at position 0 makes this a prefix test. The 7 is the length of "marker:", and only a
  // marker's name is put in upper case, so marker:mid1 looks for MID1 while final is compared as
  // typed.
  const bool marker = name.rfind("marker:", 0) == 0;
  const std::string label = marker ? ToUpper(name.substr(7)) : name;
  for (const MatchPointChoice& c : choices) {
    // The kind has to agree as well, so a marker is not found under a bare name. The returned
    // pointer refers into the caller's vector, which must outlive it.
    if (c.label == label && (c.kind == MatchStartKind::kMarker) == marker) return &c;
  }
  return nullptr;
}

// Fills the job from the options; on a usage error returns false with the message in `error`.
bool ParseMatchJob(const ParsedArgs& args, LatticeModel& model, MatchJob& job, std::string& error) {
  MatchSettings& s = job.settings;
  const std::string startName = args.Value("--start").value_or("");
  const std::vector<MatchPointChoice> starts = MatchStartChoices(model);
  // The label of the symmetric choice carries brackets, which the user does not type; other names
  // are passed on unchanged.
  const MatchPointChoice* start = FindChoice(starts, startName == "symmetric" ? "[symmetric]" : startName);
  if (start == nullptr) {
    error = "--start needs initial, final, periodic, symmetric or marker:NAME of an OpticsMarker, not \"" +
            startName + "\"";
    return false;
  }
  const std::string atName = args.Value("--at").value_or("final");
  const std::vector<MatchPointChoice> points = MatchPointChoices(model);
  const MatchPointChoice* at = FindChoice(points, atName);
  if (at == nullptr) {
    error = "--at needs initial, final or marker:NAME of an OpticsMarker, not \"" + atName + "\"";
    return false;
  }
  // The -1 stands for no intermediate point. It is replaced further down, since the choices for
  // --mid depend on the start and matching point fixed here.
  s.points = MakeMatchPoints(model, *start, *at, -1);
  // The test compares positions, not names, so any choice located at LatticeCount() is accepted,
  // whatever its label.
  if (s.points.Solved() && at->position != model.LatticeCount()) {
    error = "a periodic or symmetric start matches at the lattice end (--at final)";
    return false;
  }
  if (const std::optional<std::string> midName = args.Value("--mid")) {
    const std::vector<MatchPointChoice> mids = MatchMidChoices(model, s.points.start, s.points.match);
    const MatchPointChoice* mid = FindChoice(mids, *midName);
    // A choice with a negative position is refused too, because a negative mid means that there is
    // no intermediate point.
    if (mid == nullptr || mid->position < 0) {
      error = "--mid needs marker:NAME of an OpticsMarker between start and matching point, not \"" + *midName + "\"";
      return false;
    }
    s.points.mid = mid->position;
  }
  for (const std::string& target : args.Values("--target")) {
    const size_t eq = target.find('=');
    // Without an equals sign both the index and the value stay unset, so the single check below
    // catches a missing sign, an unknown short name and an unreadable number.
    const int i = eq == std::string::npos ? -1 : MatchTargetByShortName(target.substr(0, eq));
    const std::optional<double> value = eq == std::string::npos ? std::nullopt : ParseNumber(target.substr(eq + 1));
    if (i < 0 || !value) {
      error = "--target needs SHORT=VALUE with SHORT one of bxf axf byf ayf disf dipf oxf oxpf qx qy bxi axi "
              "byi ayi disi dipi oxi oxpi, not \"" + target + "\"";
      return false;
    }
    // A target given twice keeps its last value: qx=0.3 followed by qx=0.4 aims at 0.4.
    s.selected[static_cast<size_t>(i)] = true;
    s.targets[static_cast<size_t>(i)] = *value;
  }
  // The candidates depend on the section between start and matching point, so this has to follow
  // the handling of --start and --at.
  const std::vector<MatchKnob> candidates = CandidateKnobs(model, s.points.start, s.points.match, args.Has("--bends"));
  std::string names;
  // Repeated options are joined into one list, so --vary a,b --vary c is parsed as a,b,c.
  for (const std::string& list : args.Values("--vary")) names += (names.empty() ? "" : ",") + list;
  size_t from = 0;
  // The <= lets a trailing comma show up as an empty name: for "Q1," the second pass starts at 3,
  // the size of the text. For "Q1,Q2" the last pass sets from to 6, past the size of 5, and the
  // loop ends. With no names at all it is skipped and the knob list stays empty.
  while (from <= names.size() && !names.empty()) {
    const size_t comma = std::min(names.find(',', from), names.size());
    const std::string name = ToUpper(names.substr(from, comma - from));
    from = comma + 1;
    auto it = std::find_if(candidates.begin(), candidates.end(), [&](const MatchKnob& k) { return k.name == name; });
    if (it == candidates.end()) {
      error = "\"" + name + "\" is not a knob of this section; the candidates are:";
      for (const MatchKnob& k : candidates) error += " " + k.name;
      return false;
    }
    // A knob named twice is taken once. Id and name are appended together, which keeps the two
    // lists parallel.
    if (std::find(s.knobs.begin(), s.knobs.end(), it->id) == s.knobs.end()) {
      s.knobs.push_back(it->id);
      job.knobNames.push_back(it->name);
    }
  }
  if (const std::optional<std::string> text = args.Value("--iterations")) {
    const std::optional<double> n = ParseNumber(*text);
    if (!n || *n < 1 || *n > 1e6) {
      error = "--iterations needs a count from 1 to 1000000";
      return false;
    }
    // The range was checked on the double, so the rounded count fits an int; 2.6 becomes 3.
    s.maxIterations = static_cast<int>(std::lround(*n));
  }
  if (const std::optional<std::string> text = args.Value("--fraction")) {
    const std::optional<double> f = ParseNumber(*text);
    if (!f || *f < 1 || *f > 100) {
      error = "--fraction needs a percentage from 1 to 100";
      return false;
    }
    // The option is a percentage but the setting is a factor: 50 is stored as 0.5.
    s.fraction = *f / 100.0;
  }
  if (const std::optional<std::string> text = args.Value("--precision")) {
    const std::optional<double> m = ParseNumber(*text);
    if (!m || *m < 2 || *m > 20 || *m != std::round(*m)) {
      error = "--precision needs an integer M from 2 to 20 (precision 10^-M)";
      return false;
    }
    s.precision = std::pow(10.0, -*m);
  }
  if (const std::optional<std::string> text = args.Value("--scan")) {
    // SHORT=FROM:TO:STEPS
    const size_t eq = text->find('='), c1 = text->find(':', eq), c2 = text->find(':', c1 + 1);
    MatchScanRange range;
    range.target = eq == std::string::npos ? -1 : MatchTargetByShortName(text->substr(0, eq));
    const std::optional<double> from = c1 == std::string::npos ? std::nullopt : ParseNumber(text->substr(eq + 1, c1 - eq - 1));
    const std::optional<double> to = c2 == std::string::npos ? std::nullopt : ParseNumber(text->substr(c1 + 1, c2 - c1 - 1));
    // A missing or unreadable step count becomes 0, which fails the test for at least one step.
    const double steps = c2 == std::string::npos ? 0.0 : ParseNumber(text->substr(c2 + 1)).value_or(0.0);
    if (range.target < 0 || !from || !to || steps < 1 || steps > 100000 || steps != std::round(steps)) {
      error = "--scan needs SHORT=FROM:TO:STEPS with a target's short name and 1 to 100000 steps, not \"" + *text + "\"";
      return false;
    }
    range.minimum = *from;
    range.maximum = *to;
    range.steps = static_cast<int>(steps);
    // The scanned target is selected (its --target value, if any, is replaced by the scan).
    s.selected[static_cast<size_t>(range.target)] = true;
    // Setting this is what sends RunMatch into scan mode.
    job.scan = range;
  }
  return true;
}

// The matched lattice in ZAN's format: the working copies committed to the definitions, the
// matched element strengths written with 15 significant digits (as an expression text that is
// a plain number, read back as a number), since the writer's six decimals would move a tune
// by some 1e-6.
std::string MatchedLatticeText(LatticeModel model, const std::vector<int>& knobs) {
  // The model was passed by value, so the commit changes this copy and not the caller's lattice.
  // It has to come before the loop, which takes its numbers from the defined elements.
  FixedAnswer yes(Answer::kYes);
  CommitOrRevert(model, yes);
  for (int id : knobs) {
    // Ids from kVariableKnobBase upwards denote variables and must not be used as an index into
    // latticeElements.
    if (id >= kVariableKnobBase) continue;
    const Element& working = model.latticeElements[static_cast<size_t>(id)];
    // The knob id counts in the working elements, while the text is made from the definitions, so
    // the element is found again by name. One without a definition is left out.
    const int d = ElementIndex(model.definedElements, working.name);
    if (d < 0) continue;
    Element& e = model.definedElements[static_cast<size_t>(d)];
    // Only the quantity that serves as a knob is rewritten: the length of a drift, the strength k
    // of the other kinds.
    switch (e.kind) {
      case kDrift: e.lengthExpr = MakeExpr(FormatGeneral(e.length, 15)); break;
      case kQuadrupole: e.quad.kExpr = MakeExpr(FormatGeneral(e.quad.k, 15)); break;
      case kBending: e.bend.kExpr = MakeExpr(FormatGeneral(e.bend.k, 15)); break;
      case kCombined: e.combined.kExpr = MakeExpr(FormatGeneral(e.combined.k, 15)); break;
      default: break;  // a solenoid's strength has no expression: written as the writer does
    }
  }
  return GenerateLatticeText(model, LatticeFormat::kZan);
}

void PrintJson(const MatchJob& job, const MatchRun& run, LatticeModel& model, std::ostream& os) {
  // KnobValue wants a log; this local one discards its messages, so that reading the knobs adds
  // nothing to the workspace's log.
  MessageLog quiet;
  DiscardLogSink discard;
  quiet.SetSink(&discard);
  const MatchSettings& s = job.settings;
  os << "{\"converged\": " << (run.Outcome() == MatchOutcome::kSuccess ? "true" : "false")
     << ", \"result\": " << JsonString(TrimSpaces(MatchOutcomeText(run.Outcome())))
     << ", \"iterations\": " << run.Iteration() << ", \"dK\": " << JsonNumber(run.DK()) << ", \"knobs\": {";
  for (size_t j = 0; j < s.knobs.size(); ++j) {
    os << (j > 0 ? ", " : "") << JsonString(job.knobNames[j]) << ": " << JsonNumber(KnobValue(model, s.knobs[j], quiet));
  }
  os << "}, \"values\": {";
  // Values from kMatchMidBetaX on belong to the intermediate point and are left out when there is
  // none.
  const int shown = s.points.mid >= 0 ? kMatchTargetCount : kMatchMidBetaX;
  for (int i = 0; i < shown; ++i) {
    os << (i > 0 ? ", " : "") << JsonString(kMatchTargets[static_cast<size_t>(i)].shortName) << ": "
       << JsonNumber(run.Values()[static_cast<size_t>(i)]);
  }
  os << "}, \"targets\": {";
  // Testing i > 0 would not do for the commas here, because unselected targets are skipped: with
  // qx alone selected it would put a comma before the first entry.
  bool first = true;
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (!s.selected[static_cast<size_t>(i)]) continue;
    os << (first ? "" : ", ") << JsonString(kMatchTargets[static_cast<size_t>(i)].shortName) << ": "
       << JsonNumber(s.targets[static_cast<size_t>(i)]);
    first = false;
  }
  os << "}}\n";
}

// Shows each selected target as the value reached beside the value wanted, whereas PrintJson lists
// the values whether selected or not. It is called for a failed matching too, so the numbers need
// not be close.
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
  MatchScan scan(workspace.lattice, job.settings, *job.scan);
  // The work is done in the condition: Next() returns true once the scan is over, and the body
  // only reports progress. That goes to the error stream, which keeps the --json output free of
  // it.
  while (!scan.Next()) {
    io.err << "scan step " << scan.Steps().size() << " of " << job.scan->steps << "\n";
  }
  const std::string path = MatchScanFileName(workspace.lattice, args.Value("--out").value_or(""),
                                             args.Value("--suffix").value_or(""));
  StreamLogSink sink(io.err);
  ScopedLogSink route(workspace.log, sink);
  // The file is written before anything is printed, so a path on the output stream names a table
  // that was written.
  if (!WriteMatchScanFile(path, scan, job.knobNames, workspace.log)) return kExitUserError;
  if (args.Has("--json")) {
    io.out << "{\"file\": " << JsonString(path) << ", \"steps\": [";
    for (size_t i = 0; i < scan.Steps().size(); ++i) {
      // The code is the bare number of the MatchOutcome enumerator, and the help text lists what 0
      // to 6 mean; reordering the enumerators would change both this output and the truth of that
      // list.
      const MatchScanStep& step = scan.Steps()[i];
      io.out << (i > 0 ? ", " : "") << "{\"value\": " << JsonNumber(step.value)
             << ", \"converged\": " << (step.outcome == MatchOutcome::kSuccess ? "true" : "false")
             << ", \"code\": " << static_cast<int>(step.outcome) << ", \"knobs\": {";
      for (size_t j = 0; j < step.knobs.size(); ++j) {
        io.out << (j > 0 ? ", " : "") << JsonString(job.knobNames[j]) << ": " << JsonNumber(step.knobs[j]);
      }
      io.out << "}}";
    }
    io.out << "]}\n";
  } else {
    io.out << "Data saved to text file " << path << "\n";
  }
  return kExitOk;
}

// Returns kExitUsage for options that cannot be understood, and kExitUserError when loading, the
// settings check, the matching or the writing fails. It reads positional[0] untested, so the
// lattice argument must be present.
int RunMatch(const ParsedArgs& args, Streams io) {
  // Tested before loading, so that a forgotten --start is reported without reading the lattice.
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
  if (!ParseMatchJob(args, model, job, error)) {
    io.err << "zan match: " << error << "\n";
    return kExitUsage;
  }
  if (const std::string why = MatchSettingsError(job.settings); !why.empty()) {
    io.err << "zan match: " << why << "\n";
    return kExitUserError;
  }
  // The scan leaves here, before a MatchRun is made; -o is not read on this path.
  if (job.scan) {
    if (const std::string why = MatchScanError(job.settings, *job.scan); !why.empty()) {
      io.err << "zan match: " << why << "\n";
      return kExitUserError;
    }
    return RunScan(args, job, workspace, io);
  }
  MatchRun run(model, job.settings);
  while (!run.Step()) {
    io.err << "iteration " << run.Iteration() << "  dK = " << FormatExponent(run.DK(), 2, 2) << "\n";
  }
  // The outcome, the values and the model's knobs are read for the report only after this call.
  run.Finish();
  const bool converged = run.Outcome() == MatchOutcome::kSuccess;
  // The result is printed before convergence is tested, so a failed run still shows how far it
  // came; the reason then follows on the error stream.
  if (args.Has("--json")) {
    PrintJson(job, run, model, io.out);
  } else {
    PrintText(job, run, model, io.out);
  }
  if (!converged) {
    io.err << "zan match: " << TrimSpaces(MatchOutcomeText(run.Outcome())) << "\n";
    return kExitUserError;
  }
  if (const std::optional<std::string> out = args.Value("-o")) {
    // Set before MatchedLatticeText copies the model, so that the copy carries the name of the
    // output file.
    model.latticeFileName = *out;
    if (!WriteLowerCaseFile(*out, MatchedLatticeText(model, job.settings.knobs))) {
      io.err << "zan match: could not write " << *out << "\n";
      return kExitUserError;
    }
  }
  return kExitOk;
}

}  // namespace

// An option has to be listed here as well as read above; those marked false are switches without a
// value. The defaults quoted for iterations, fraction and precision are not set by ParseMatchJob,
// which leaves the MatchSettings members alone when the option is absent, so a change of those
// members must be repeated in this text.
Command MatchCommand() {
  return {"match", "fit strengths (knobs) to optical targets",
          "Usage: zan match LATTICE --start CHOICE [--at POINT] --target SHORT=VALUE ... --vary NAME[,NAME...]\n"
          "                 [--mid marker:NAME] [--iterations N] [--fraction PERCENT] [--precision M]\n"
          "                 [--bends] [--segment NAME] [-o OUT.zan] [--json]\n"
          "                 [--scan SHORT=FROM:TO:STEPS [--suffix TEXT] [--out DIR]]\n\n"
          "Moves the knobs until the targets reach their values at the matching point, by damped\n"
          "Newton steps on finite-difference sensitivities, as the matching window does. Exit\n"
          "status 1 when the matching does not converge (the reason is printed).\n\n"
          "  --start CHOICE      initial, final, periodic, symmetric or marker:NAME (an OpticsMarker)\n"
          "  --at POINT          matching point: initial, final (default) or marker:NAME\n"
          "  --mid marker:NAME   intermediate point, between start and matching point\n"
          "  --target SHORT=V    a target, repeatable; SHORT is bxf axf byf ayf disf dipf oxf oxpf\n"
          "                      (matching point; orbit in mm and mrad), qx qy (phase advance from the\n"
          "                      start, units of 2 pi) or bxi ... oxpi (intermediate point)\n"
          "  --vary NAMES        the knobs: elements (quadrupole, solenoid, bend and combined gradient,\n"
          "                      drift length) or variables of the section, comma-separated, repeatable\n"
          "  --bends             bends among the candidate knobs\n"
          "  --iterations N      most iterations (default 200)\n"
          "  --fraction PERCENT  part of each Newton step applied, 1 to 100 (default 100)\n"
          "  --precision M       done when the step falls below 10^-M, M from 2 to 20 (default 6)\n"
          "  --segment NAME      segment to expand (default: the last one of the file)\n"
          "  -o OUT.zan          write the matched lattice (only when the matching converged)\n"
          "  --json              print one JSON object: converged, result, iterations, dK, knobs,\n"
          "                      values, targets (with --scan: file, and per step value, converged,\n"
          "                      code, knobs)\n"
          "  --scan SHORT=FROM:TO:STEPS  scan mode: match for STEPS values of a target from FROM to TO,\n"
          "                      each from the starting strengths, and write LATTICE_scan.txt (result\n"
          "                      codes 0 success, 1 iterations, 2 solution lost, 3 ran off, 4 aborted,\n"
          "                      5 singular, 6 no solution)\n"
          "  --suffix TEXT       the scan file is LATTICE_scan_TEXT.txt\n"
          "  --out DIR           directory of the scan file (default: the lattice's)\n",
          {{"--segment"}, {"--start"}, {"--at"}, {"--mid"}, {"--target"}, {"--vary"}, {"--iterations"},
           {"--fraction"}, {"--precision"}, {"--bends", false}, {"-o"}, {"--json", false}, {"--scan"},
           {"--suffix"}, {"--out"}},
          RunMatch, 1};
}

}  // namespace zan::cli
