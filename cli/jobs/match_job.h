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

// The matched lattice in ZAN's format: the working copies committed to the definitions of a
// copy; the writer keeps every digit of the matched strengths.
std::string MatchedLatticeText(LatticeModel model);

// The JSON name of target i in "values" and "targets": its short name, with the unit appended
// where the value is not in an SI unit ("oxf_mm", "oxpf_mrad"); the option --target keeps the
// short name.
std::string MatchTargetKey(int i);

}  // namespace zan::cli
