// zan orbit LATTICE: misalignments from seeded cut-off Gaussian errors, the closed orbit with
// its statistics at the monitors, and optionally its correction by the truncated SVD of the
// response matrix, as the orbit window computes them.
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "cli/jobs/orbit_options.h"
#include "cli/jobs/shared_options.h"
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "studies/orbit/orbit_job.h"

namespace zan::cli {
namespace {

// Misaligns a lattice at random, finds its closed orbit, corrects it on request and prints the
// statistics as text or JSON. RunOrbit gathers the options in an OrbitJob, leaves the computing to
// RunOrbitJob and passes the parts of the result to the printers. Plane 0 is x and plane 1 is y
// throughout. The statistics are in m and rad and become mm and mrad only when printed, by the
// factor 1000. Whether the result holds an orbit after correction decides what the output shows of
// it.
Json StatisticsJson(const OrbitStatistics& s) {
  return {{"x_rms_mm", 1000.0 * s.plane[0].rms},
          {"y_rms_mm", 1000.0 * s.plane[1].rms},
          {"x_max_mm", 1000.0 * s.plane[0].max},
          {"y_max_mm", 1000.0 * s.plane[1].max}};
}

// The unit is a mere label and the factor 1000 is fixed, so the caller must name the unit that
// fits: "mm" for values in m, "mrad" for values in rad. A kick rms of 0.00025 rad prints as 0.250.
void PrintStatistics(const char* title, const OrbitStatistics& s, const char* unit, std::ostream& os) {
  os << title << "\n";
  for (int p = 0; p < 2; ++p) {
    const PlaneStatistics& v = s.plane[static_cast<size_t>(p)];
    os << "  " << (p == 0 ? "x" : "y") << "  mean " << FormatFixed(1000.0 * v.mean, 10, 3) << "  rms "
       << FormatFixed(1000.0 * v.rms, 10, 3) << "  max " << FormatFixed(1000.0 * v.max, 10, 3) << "  " << unit << "\n";
  }
}

// Without a default case a compiler can warn when a new CorrectionState is not handled here. kNone
// leaves the switch and gets the text after it.
const char* StateText(CorrectionState state) {
  switch (state) {
    case CorrectionState::kZeroed: return "zeroed!";
    case CorrectionState::kMinimized: return "minimized";
    case CorrectionState::kTooManyIterations: return "too many it.";
    case CorrectionState::kFailed: return "failed!";
    case CorrectionState::kNone: break;
  }
  return " COD ";
}

int RunOrbit(const ParsedArgs& args, Streams io) {
  const std::optional<MisalignmentInputs> inputs = ReadMisalignmentOptions(args, "orbit", true, io.err);
  int iterations = 1;
  std::array<int, 2> counts{};
  // The test of inputs comes first, so the correction options are read only once the misalignments
  // were accepted, and one run does not report problems of both groups. Both readers are given
  // io.err for their messages.
  if (!inputs || !ReadCorrectionOptions(args, "orbit", iterations, counts, io.err)) return kExitUsage;
  Workspace workspace;
  // The lattice reader turns names into upper case, so the segment name has to be in upper case to
  // be found.
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  OrbitJob job;
  job.errors = *inputs;
  job.correct = args.Has("--correct");
  job.iterations = iterations;
  job.singularValues = counts;
  const OrbitJobResult r = RunOrbitJob(workspace.lattice, job);
  // Printed before the test of r.ok, so that the notes are seen for a failed run too.
  for (const std::string& note : r.notes) io.err << "zan orbit: " << note << "\n";
  if (!r.ok) {
    io.err << "zan orbit: " << r.error << "\n";
    return kExitUserError;
  }
  if (args.Has("--json")) {
    // The key "after" is there even without a correction, as null, so a reader of the object can
    // count on it. Both branches of the conditional have to be Json, hence the wrapped nullptr.
    const Json json = {
        {"before", StatisticsJson(r.before)},
        {"after", r.after ? StatisticsJson(*r.after) : Json(nullptr)},
        {"correctors", {{"x_rms_mrad", 1000.0 * r.kicks.plane[0].rms}, {"y_rms_mrad", 1000.0 * r.kicks.plane[1].rms}}},
        {"singular_values", {{"x", r.singularValues[0]}, {"y", r.singularValues[1]}}}};
    io.out << JsonLine(json) << "\n";
    return kExitOk;
  }
  PrintStatistics("Orbit at the monitors before correction (orbit - reference)", r.before, "mm", io.out);
  // The kicks and the state have a meaning only after a correction, so they are printed under the
  // same condition as the corrected orbit.
  if (r.after) {
    PrintStatistics("after correction", *r.after, "mm", io.out);
    PrintStatistics("corrector kicks", r.kicks, "mrad", io.out);
    io.out << "correction: " << StateText(r.state) << "\n";
  }
  return kExitOk;
}

}  // namespace

Command OrbitCommand() {
  // The limits of the seed lie below 2^53, about 9.007e15, up to which a double holds every whole
  // number exactly. Beyond that, two different seeds could be read as the same number and give the
  // same errors.
  std::vector<OptionSpec> options = {
      SegmentOption(), {"--seed", true, {ValueKind::kWhole, 1, 1, -9e15, 9e15}, "N",
                        "seed of the random errors (default 0); the same seed gives the same errors"}};
  // The braced list owns copies of both vectors for the whole loop, so iterating over them by
  // reference is valid.
  for (const std::vector<OptionSpec>& more : {MisalignmentOptions(), CorrectionOptions()}) {
    options.insert(options.end(), more.begin(), more.end());
  }
  options.push_back(JsonOption(
      "one JSON object: before and after {x_rms_mm, y_rms_mm, x_max_mm, y_max_mm} (after null without --correct), "
      "correctors {x_rms_mrad, y_rms_mrad}, singular_values {x, y} (each from the largest down)"));
  return {"orbit", "closed orbit with misalignments and its correction",
          "Usage: zan orbit LATTICE [--segment NAME] [--seed N] [--cut C] [misalignments]\n"
          "                         [--correct [--iterations N] [--singular-values NX,NY]] [--json]\n\n"
          "Misaligns the magnets with cut-off Gaussian errors (rms values before the cut,\n"
          "the same seed gives the same errors), finds the closed orbit from the periodic\n"
          "solution and prints the orbit statistics at the monitors; with --correct it\n"
          "corrects the orbit with the correctors by the truncated singular value\n"
          "decomposition of the response matrix and prints the statistics afterwards.\n",
          options,
          RunOrbit,
          1,
          "Every Monitor, H-Corrector and V-Corrector position is a device of its own for\n"
          "the correction, whatever its name (positions that share an element get one each,\n"
          "as MON, CH and CV do); a lattice without correctors gets a horizontal and a\n"
          "vertical corrector after each monitor (said on stderr).\n"
          "Exit 1 when no closed orbit exists for the errors.\n"};
}

}  // namespace zan::cli
