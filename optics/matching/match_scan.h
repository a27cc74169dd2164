// The scan mode of optics matching: the whole matching repeated while one target's value steps
// through a range, each step from the knob values before the scan, and its "_scan" text file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "optics/matching/match.h"

namespace zan {

struct MatchScanRange {
  int target = kMatchTuneX;  // index of the scanned target (a selected one)
  double minimum = 0.0;
  double maximum = 0.0;
  int steps = 2;             // >= 1; one step scans the minimum alone
};

struct MatchScanStep {
  double value = 0.0;         // the scanned target's value
  MatchValues achieved{};     // the 18 values at the end of the step's matching
  std::vector<double> knobs;  // the knob values it ended with (the best found)
  MatchOutcome outcome = MatchOutcome::kNoSolution;
};

// Empty when the range can be scanned with these settings, else why not.
std::string MatchScanError(const MatchSettings& settings, const MatchScanRange& range);

class MatchScan {
 public:
  // `stop` (may be null) ends the scan after the matching run it interrupts.
  MatchScan(LatticeModel& model, MatchSettings settings, MatchScanRange range,
            const std::atomic<bool>* stop = nullptr);

  // Runs the matching of the next step (target value minimum + (maximum - minimum) i/(steps - 1)),
  // records it and restores the knob values from before the scan; returns true when the scan
  // is done.
  bool Next();
  bool Done() const;
  const std::vector<MatchScanStep>& Steps() const { return steps_; }
  const MatchSettings& Settings() const { return settings_; }
  const MatchScanRange& Range() const { return range_; }

 private:
  LatticeModel& model_;
  MatchSettings settings_;
  MatchScanRange range_;
  const std::atomic<bool>* stop_;
  std::vector<MatchScanStep> steps_;
};

// The scan table: a header line (the scanned target's short name, the 18 short names, "S" and
// the knob names), a line marking the selected targets "objective", and a line per step (the
// value, the 18 achieved values, the result code, the knob values); fields right-aligned in 10.
std::string MatchScanText(const MatchScan& scan, const std::vector<std::string>& knobNames);

// BASE + "_scan" + ("_" + suffix trimmed, when the suffix holds a text without "(") + ".txt",
// BASE as for the optics output files (the working directory when `directory` is empty).
std::string MatchScanFileName(const LatticeModel& model, const std::string& directory,
                              const std::string& suffix);

// Writes the table; logs "could not write " + path on failure. Returns whether it was
// written.
bool WriteMatchScanFile(const std::string& path, const MatchScan& scan,
                        const std::vector<std::string>& knobNames, MessageLog& log);

}  // namespace zan
