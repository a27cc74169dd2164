/*
 * Turns the options of a matching run into a MatchJob and provides the text and key names for its
 * results. ParseMatchJob works in a fixed order: the start and matching points come first, because
 * the middle-point choices and the candidate knobs are computed from them. It stops at the first
 * bad option with `error` set, leaving the job partly filled.
 */
#include "cli/jobs/match_job.h"

#include <algorithm>
#include <cmath>

#include "core/files/lattice_writer.h"
#include "core/model/confirm.h"
#include "core/text/format.h"
#include "optics/matching/match_knobs.h"
#include "optics/matching/match_points.h"

namespace zan::cli {
namespace {

// The choice whose label is `name` ("marker:NAME" for a marker), or nothing.
const MatchPointChoice* FindChoice(const std::vector<MatchPointChoice>& choices, const std::string& name) {
  const bool marker = name.rfind("marker:", 0) == 0;
  const std::string label = marker ? ToUpper(name.substr(7)) : name;
  for (const MatchPointChoice& c : choices) {
    // Markers match only with the prefix, so "final" cannot pick a marker of that name. The result
    // points into `choices`, which must outlive it; the caller therefore keeps its lists in named
    // variables.
    if (c.label == label && (c.kind == MatchStartKind::kMarker) == marker) return &c;
  }
  return nullptr;
}

}  // namespace

bool ParseMatchJob(const ParsedArgs& args, LatticeModel& model, MatchJob& job, std::string& error) {
  MatchSettings& s = job.settings;
  const std::string startName = args.Value("--start").value_or("");
  const std::vector<MatchPointChoice> starts = MatchStartChoices(model);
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
  s.points = MakeMatchPoints(model, *start, *at, -1);
  // With a solved start, only a matching point at position LatticeCount is accepted.
  if (s.points.Solved() && at->position != model.LatticeCount()) {
    error = "a periodic or symmetric start matches at the lattice end (--at final)";
    return false;
  }
  if (const std::optional<std::string> midName = args.Value("--mid")) {
    const std::vector<MatchPointChoice> mids = MatchMidChoices(model, s.points.start, s.points.match);
    const MatchPointChoice* mid = FindChoice(mids, *midName);
    // A choice with a negative position names no place in the lattice and is refused like an
    // unknown name.
    if (mid == nullptr || mid->position < 0) {
      error = "--mid needs marker:NAME of an OpticsMarker between start and matching point, not \"" + *midName + "\"";
      return false;
    }
    s.points.mid = mid->position;
  }
  for (const std::string& target : args.Values("--target")) {
    const size_t eq = target.find('=');
    const int i = eq == std::string::npos ? -1 : MatchTargetByShortName(target.substr(0, eq));
    const std::optional<double> value = eq == std::string::npos ? std::nullopt : ParseNumber(target.substr(eq + 1));
    if (i < 0 || !value) {
      error = "--target needs SHORT=VALUE with SHORT one of bxf axf byf ayf disf dipf oxf oxpf qx qy bxi axi "
              "byi ayi disi dipi oxi oxpi, not \"" + target + "\"";
      return false;
    }
    // "bxf=12.5" selects target bxf with the value 12.5; if a target is given twice, the last
    // value wins.
    s.selected[static_cast<size_t>(i)] = true;
    s.targets[static_cast<size_t>(i)] = *value;
  }
  const std::vector<MatchKnob> candidates = CandidateKnobs(model, s.points.start, s.points.match, args.Has("--bends"));
  std::string names;
  // Repeated --vary options are joined into one list: "q1,q2" and "q3" become "q1,q2,q3".
  for (const std::string& list : args.Values("--vary")) names += (names.empty() ? "" : ",") + list;
  size_t from = 0;
  // After the last name `from` is one past the length, which ends the loop. A trailing comma
  // leaves an empty name that is looked up and refused; without --vary the loop does not run and
  // no knob is added.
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
    // A knob named twice is taken once. Ids and names are pushed together so that both lists keep
    // the same order.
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
    s.maxIterations = static_cast<int>(std::lround(*n));
  }
  if (const std::optional<std::string> text = args.Value("--fraction")) {
    const std::optional<double> f = ParseNumber(*text);
    if (!f || *f < 1 || *f > 100) {
      error = "--fraction needs a percentage from 1 to 100";
      return false;
    }
    s.fraction = *f / 100.0;
  }
  if (const std::optional<std::string> text = args.Value("--precision")) {
    const std::optional<double> m = ParseNumber(*text);
    if (!m || *m < 2 || *m > 20 || *m != std::round(*m)) {
      error = "--precision needs an integer M from 2 to 20 (precision 10^-M)";
      return false;
    }
    // M is an exponent: 6 gives a precision of 1e-6.
    s.precision = std::pow(10.0, -*m);
  }
  if (const std::optional<std::string> text = args.Value("--scan")) {
    // SHORT=FROM:TO:STEPS
    const size_t eq = text->find('='), c1 = text->find(':', eq), c2 = text->find(':', c1 + 1);
    // For "bxf=5:25:10" eq is 3, c1 is 5 and c2 is 8, giving FROM 5, TO 25 and STEPS 10. A missing
    // separator leaves its part empty, or the steps at 0, and the test below refuses the text.
    MatchScanRange range;
    range.target = eq == std::string::npos ? -1 : MatchTargetByShortName(text->substr(0, eq));
    const std::optional<double> from = c1 == std::string::npos ? std::nullopt : ParseNumber(text->substr(eq + 1, c1 - eq - 1));
    const std::optional<double> to = c2 == std::string::npos ? std::nullopt : ParseNumber(text->substr(c1 + 1, c2 - c1 - 1));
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
    job.scan = range;
  }
  return true;
}

// Works on its own copy, so the caller's model stays as it is. The pending changes are committed
// with a fixed yes before the text is generated.
std::string MatchedLatticeText(LatticeModel model) {
  FixedAnswer yes(Answer::kYes);
  CommitOrRevert(model, yes);
  return GenerateLatticeText(model, LatticeFormat::kZan);
}

// Appends the unit only for mm and mrad, as in "_mm"; other targets keep the bare short name. `i`
// must be a valid index, not the -1 of a failed name search.
std::string MatchTargetKey(int i) {
  const MatchTargetInfo& t = kMatchTargets[static_cast<size_t>(i)];
  const bool si = t.unit != "mm" && t.unit != "mrad";
  return std::string(t.shortName) + (si ? "" : "_" + std::string(t.unit));
}

}  // namespace zan::cli
