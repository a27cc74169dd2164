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
#include "core/text/format.h"
#include "core/text/json_text.h"
#include "studies/orbit/orbit_job.h"

namespace zan::cli {
namespace {

// The options in micrometres or microradians and where they go.
struct MicroOption {
  const char* name;
  double MisalignmentInputs::*field;
};
constexpr MicroOption kElementOptions[] = {
    {"--element-dx", &MisalignmentInputs::elementDx},  {"--element-dy", &MisalignmentInputs::elementDy},
    {"--element-roll", &MisalignmentInputs::elementRoll}, {"--girder-dx", &MisalignmentInputs::girderDx},
    {"--girder-dy", &MisalignmentInputs::girderDy},    {"--girder-roll", &MisalignmentInputs::girderRoll},
    {"--joint-dx", &MisalignmentInputs::jointDx},      {"--joint-dy", &MisalignmentInputs::jointDy},
};
struct KindOption {
  const char* prefix;
  int kind;
};
constexpr KindOption kKindOptions[] = {{"--quad", kQuadrupole}, {"--bend", kBending}, {"--sext", kSextupole}};
constexpr const char* kKindFields[] = {"-dx", "-dy", "-roll"};

bool Number(const ParsedArgs& args, const std::string& name, double& value, Streams io) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  const std::optional<double> parsed = ParseNumber(*text);
  if (!parsed || !std::isfinite(*parsed)) {
    io.err << "zan orbit: option " << name << " needs a number, not \"" << *text << "\"\n";
    return false;
  }
  value = *parsed;
  return true;
}

std::optional<MisalignmentInputs> ReadInputs(const ParsedArgs& args, Streams io) {
  MisalignmentInputs in;
  bool ok = true;
  for (const MicroOption& o : kElementOptions) {
    double value = 0.0;
    ok = Number(args, o.name, value, io) && ok;
    in.*o.field = value * 1e-6;
  }
  for (const KindOption& k : kKindOptions) {
    double values[3] = {0.0, 0.0, 0.0};
    bool given = false;
    for (int f = 0; f < 3; ++f) {
      const std::string name = std::string(k.prefix) + kKindFields[f];
      given = given || args.Has(name);
      ok = Number(args, name, values[f], io) && ok;
    }
    if (given) in.byKind[k.kind] = {values[0] * 1e-6, values[1] * 1e-6, values[2] * 1e-6};
  }
  double factor = 100.0, seed = 0.0, cut = 2.0;
  ok = Number(args, "--element-on-girder", factor, io) && ok;
  ok = Number(args, "--seed", seed, io) && ok;
  ok = Number(args, "--cut", cut, io) && ok;
  if (!ok) return std::nullopt;
  if (seed != std::floor(seed) || std::abs(seed) > 9.0e15) {
    io.err << "zan orbit: --seed needs an integer\n";
    return std::nullopt;
  }
  in.elementOnGirder = factor / 100.0;
  in.seed = static_cast<std::int64_t>(seed);
  in.cut = std::max(1.0, cut);
  in.includeMonitors = !args.Has("--exclude-bpms");
  return in;
}

// "NX,NY": the number of singular values kept per plane.
bool SingularValueCounts(const ParsedArgs& args, int counts[2], Streams io) {
  const std::optional<std::string> text = args.Value("--singular-values");
  if (!text) return true;
  const size_t comma = text->find(',');
  const std::optional<double> nx = ParseNumber(text->substr(0, comma));
  const std::optional<double> ny = comma == std::string::npos ? nx : ParseNumber(text->substr(comma + 1));
  if (!nx || !ny || *nx < 1 || *ny < 1 || *nx > 1e6 || *ny > 1e6) {
    io.err << "zan orbit: --singular-values needs NX,NY (whole numbers of at least 1), not \"" << *text << "\"\n";
    return false;
  }
  counts[0] = static_cast<int>(*nx);
  counts[1] = static_cast<int>(*ny);
  return true;
}

Json StatisticsJson(const OrbitStatistics& s) {
  return {{"x_rms_mm", 1000.0 * s.plane[0].rms},
          {"y_rms_mm", 1000.0 * s.plane[1].rms},
          {"x_max_mm", 1000.0 * s.plane[0].max},
          {"y_max_mm", 1000.0 * s.plane[1].max}};
}

void PrintStatistics(const char* title, const OrbitStatistics& s, const char* unit, std::ostream& os) {
  os << title << "\n";
  for (int p = 0; p < 2; ++p) {
    const PlaneStatistics& v = s.plane[static_cast<size_t>(p)];
    os << "  " << (p == 0 ? "x" : "y") << "  mean " << FormatFixed(1000.0 * v.mean, 10, 3) << "  rms "
       << FormatFixed(1000.0 * v.rms, 10, 3) << "  max " << FormatFixed(1000.0 * v.max, 10, 3) << "  " << unit << "\n";
  }
}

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
  const std::optional<MisalignmentInputs> inputs = ReadInputs(args, io);
  int counts[2] = {0, 0};
  double iterations = 1.0;
  if (!inputs || !SingularValueCounts(args, counts, io) || !Number(args, "--iterations", iterations, io)) return kExitUsage;
  if (iterations < 1.0 || iterations > 1000.0) {
    io.err << "zan orbit: --iterations needs a number from 1 to 1000\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], ToUpper(args.Value("--segment").value_or("")), io)) {
    return kExitUserError;
  }
  OrbitJob job;
  job.errors = *inputs;
  job.correct = args.Has("--correct");
  job.iterations = static_cast<int>(iterations);
  job.singularValues = {counts[0], counts[1]};
  const OrbitJobResult r = RunOrbitJob(workspace.lattice, job);
  for (const std::string& note : r.notes) io.err << "zan orbit: " << note << "\n";
  if (!r.ok) {
    io.err << "zan orbit: " << r.error << "\n";
    return kExitUserError;
  }
  if (args.Has("--json")) {
    const Json json = {
        {"before", StatisticsJson(r.before)},
        {"after", r.after ? StatisticsJson(*r.after) : Json(nullptr)},
        {"correctors", {{"x_rms_mrad", 1000.0 * r.kicks.plane[0].rms}, {"y_rms_mrad", 1000.0 * r.kicks.plane[1].rms}}},
        {"singular_values", {{"x", r.singularValues[0]}, {"y", r.singularValues[1]}}}};
    io.out << JsonLine(json) << "\n";
    return kExitOk;
  }
  PrintStatistics("Orbit at the monitors before correction (orbit - reference)", r.before, "mm", io.out);
  if (r.after) {
    PrintStatistics("after correction", *r.after, "mm", io.out);
    PrintStatistics("corrector kicks", r.kicks, "mrad", io.out);
    io.out << "correction: " << StateText(r.state) << "\n";
  }
  return kExitOk;
}

}  // namespace

Command OrbitCommand() {
  std::vector<OptionSpec> options = {SegmentOption(),       {"--seed"},          OrbitCutOption(),      {"--element-on-girder"},
                                     {"--exclude-bpms", false}, {"--correct", false}, OrbitIterationsOption(),
                                     SingularValuesOption(), {"--json", false}};
  for (const MicroOption& o : kElementOptions) options.push_back({o.name});
  for (const KindOption& k : kKindOptions) {
    for (const char* f : kKindFields) options.push_back({std::string(k.prefix) + f});
  }
  return {"orbit", "closed orbit with misalignments and its correction",
          "Usage: zan orbit LATTICE [--segment NAME] [--seed N] [--cut C] [misalignments]\n"
          "                         [--correct [--iterations N] [--singular-values NX,NY]] [--json]\n\n"
          "Misaligns the magnets with cut-off Gaussian errors (rms values before the cut,\n"
          "the same seed gives the same errors), finds the closed orbit from the periodic\n"
          "solution and prints the orbit statistics at the monitors; with --correct it\n"
          "corrects the orbit with the correctors by the truncated singular value\n"
          "decomposition of the response matrix and prints the statistics afterwards.\n\n"
          "  --segment NAME        the segment to expand (default: the last of the file)\n"
          "  --seed N              seed of the random errors (default 0)\n"
          "  --cut C               cut of the Gaussian in rms units (default 2, at least 1)\n"
          "  --element-dx UM, --element-dy UM, --element-roll URAD\n"
          "                        errors of every magnet (column \"Elem.\" of the window)\n"
          "  --quad-dx UM, --quad-dy UM, --quad-roll URAD\n"
          "  --bend-dx UM, --bend-dy UM, --bend-roll URAD\n"
          "  --sext-dx UM, --sext-dy UM, --sext-roll URAD\n"
          "                        errors of the quadrupoles, bends or sextupoles instead\n"
          "  --girder-dx UM, --girder-dy UM, --girder-roll URAD   errors of the girders\n"
          "  --joint-dx UM, --joint-dy UM                         errors of girder joints\n"
          "  --element-on-girder PCT  factor on the errors of magnets on girders (default 100)\n"
          "  --exclude-bpms        leave the monitors aligned\n"
          "  --correct             correct the orbit (repeated until it converges)\n"
          "  --iterations N        press \"correct\" N times (default 1)\n"
          "  --singular-values NX,NY  singular values kept per plane (default all)\n"
          "  --json                one JSON object: before and after {x_rms_mm, y_rms_mm,\n"
          "                        x_max_mm, y_max_mm} (after null without --correct),\n"
          "                        correctors {x_rms_mrad, y_rms_mrad}, singular_values {x, y}\n\n"
          "Every Monitor, H-Corrector and V-Corrector position is a device of its own for\n"
          "the correction, whatever its name (positions that share an element get one each,\n"
          "as MON, CH and CV do); a lattice without correctors gets a horizontal and a\n"
          "vertical corrector after each monitor (said on stderr).\n"
          "Exit 1 when no closed orbit exists for the errors.\n",
          options,
          RunOrbit,
          1};
}

}  // namespace zan::cli
