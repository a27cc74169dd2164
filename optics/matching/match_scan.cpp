/*
 * Repeats a complete matching run while one target moves through its range, then turns the
 * recorded steps into a text table. A caller repeats Next until it returns true; each call works
 * on a copy of the settings and adds one entry to steps_. The length of steps_ doubles as the
 * index of the next step, so progress and results cannot drift apart.
 */
#include "optics/matching/match_scan.h"

#include <algorithm>

#include "core/files/atomic_file.h"
#include "core/text/format.h"
#include "optics/matching/match_knobs.h"
#include "optics/output/optics_output.h"

namespace zan {

namespace {

constexpr size_t kFieldWidth = 10;

std::string Field(std::string_view text) {
  // Cutting to ten characters first keeps the unsigned subtraction below from wrapping; "qx" gets
  // eight leading spaces, a twelve-letter name loses its last two letters.
  text = text.substr(0, kFieldWidth);
  return std::string(kFieldWidth - text.size(), ' ') + std::string(text);
}

std::string NumberField(double x) { return Field(FormatFixed(x, 8, 4)); }

}  // namespace

std::string MatchScanError(const MatchSettings& settings, const MatchScanRange& range) {
  if (std::string why = MatchSettingsError(settings); !why.empty()) return why;
  // The bounds are tested before the index is used, so a negative target never reaches the cast.
  if (range.target < 0 || range.target >= kMatchTargetCount ||
      !settings.selected[static_cast<size_t>(range.target)]) {
    return "the scanned quantity must be a selected target";
  }
  if (range.steps < 1) return "a scan needs at least one step";
  return {};
}

MatchScan::MatchScan(LatticeModel& model, MatchSettings settings, MatchScanRange range,
                     const std::atomic<bool>* stop)
    : model_(model), settings_(std::move(settings)), range_(range), stop_(stop) {}

bool MatchScan::Done() const {
  // Settings or a range that cannot be scanned count as done, so Next returns true without
  // starting a run.
  return !MatchScanError(settings_, range_).empty() || static_cast<int>(steps_.size()) >= range_.steps ||
         (stop_ != nullptr && stop_->load());
}

bool MatchScan::Next() {
  if (Done()) return true;
  const int i = static_cast<int>(steps_.size());
  MatchScanStep step;
  // From 0.1 to 0.3 in 5 steps, i = 2 gives 0.1 + 0.2 * 2 / 4 = 0.2. A single step takes the
  // minimum, which avoids dividing by zero.
  step.value = range_.steps > 1
                   ? range_.minimum + (range_.maximum - range_.minimum) * i / (range_.steps - 1)
                   : range_.minimum;
  MatchSettings s = settings_;
  s.targets[static_cast<size_t>(range_.target)] = step.value;
  MatchRun run(model_, s, stop_);
  while (!run.Step()) {
  }
  run.Finish();
  step.achieved = run.Values();
  step.knobs = run.BestKnobValues();
  step.outcome = run.Outcome();
  // Comes after the results are read, because it puts back the knob values the next step has to
  // start from.
  run.Reset();
  steps_.push_back(std::move(step));
  return Done();
}

std::string MatchScanText(const MatchScan& scan, const std::vector<std::string>& knobNames) {
  const MatchSettings& s = scan.Settings();
  std::string text = Field(kMatchTargets[static_cast<size_t>(scan.Range().target)].shortName) + " |";
  for (const MatchTargetInfo& t : kMatchTargets) text += Field(t.shortName);
  text += " |S|";
  for (const std::string& name : knobNames) text += Field(name);
  text += "\n" + Field("set value") + " |";
  // Unselected targets get a blank field so that the columns stay aligned.
  for (size_t i = 0; i < kMatchTargets.size(); ++i) text += s.selected[i] ? Field("objective") : Field("");
  text += "\n";
  for (const MatchScanStep& step : scan.Steps()) {
    text += NumberField(step.value) + " |";
    for (double y : step.achieved) text += NumberField(y);
    text += " |" + std::to_string(static_cast<int>(step.outcome)) + "|";
    for (double k : step.knobs) text += NumberField(k);
    text += "\n";
  }
  return text;
}

std::string MatchScanFileName(const LatticeModel& model, const std::string& directory,
                              const std::string& suffix) {
  std::string name = OpticsOutputBase(model, directory) + "_scan";
  const std::string trimmed = TrimSpaces(suffix);
  // " a " gives "_scan_a.txt", while "(none)" adds nothing to the name.
  if (!trimmed.empty() && suffix.find('(') == std::string::npos) name += "_" + trimmed;
  return name + ".txt";
}

bool WriteMatchScanFile(const std::string& path, const MatchScan& scan,
                        const std::vector<std::string>& knobNames, MessageLog& log) {
  if (WriteFileAtomically(path, MatchScanText(scan, knobNames))) return true;
  log.Log(kLogPlain, "could not write " + path);
  return false;
}

}  // namespace zan
