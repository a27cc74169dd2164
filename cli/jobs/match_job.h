// The options of zan match read into matching settings, and the matched lattice kept with the
// precision of its strengths: shared by the command and the Python module.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "core/model/lattice_model.h"
#include "optics/matching/match.h"
#include "optics/matching/match_scan.h"

namespace zan::cli {

struct MatchJob {
  MatchSettings settings;
  std::vector<std::string> knobNames;
  std::optional<MatchScanRange> scan;
};

// Fills the job from the options (--start, --at, --mid, --target, --vary, --bends,
// --iterations, --fraction, --precision, --scan); on a usage error returns false with the
// message in `error`.
bool ParseMatchJob(const ParsedArgs& args, LatticeModel& model, MatchJob& job, std::string& error);

// Commits the working copies to the definitions and gives the matched element strengths (knob
// ids `knobs`) 15 significant digits in the definitions, as an expression text that is a plain
// number, since the writer's six decimals would move a tune by some 1e-6.
void KeepMatchedStrengths(LatticeModel& model, const std::vector<int>& knobs);

// The matched lattice in ZAN's format, with KeepMatchedStrengths applied to a copy.
std::string MatchedLatticeText(LatticeModel model, const std::vector<int>& knobs);

}  // namespace zan::cli
