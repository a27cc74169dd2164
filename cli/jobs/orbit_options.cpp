#include "cli/jobs/orbit_options.h"

#include <algorithm>
#include <cmath>

#include "cli/jobs/shared_options.h"
#include "core/text/format.h"

namespace zan::cli {

std::vector<OptionSpec> MisalignmentOptions() {
  std::vector<OptionSpec> options = {OrbitCutOption(), {"--element-on-girder"}, {"--exclude-bpms", false}};
  for (const MicroOption& o : kElementErrorOptions) options.push_back({o.name});
  for (const KindOption& k : kKindErrorOptions) {
    for (const char* f : kKindErrorFields) options.push_back({std::string(k.prefix) + f});
  }
  return options;
}

std::vector<OptionSpec> CorrectionOptions() {
  return {{"--correct", false}, OrbitIterationsOption(), SingularValuesOption()};
}

bool NumberOption(const ParsedArgs& args, const std::string& command, const std::string& name, double& value,
                  std::ostream& err) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  const std::optional<double> parsed = ParseNumber(*text);
  if (!parsed || !std::isfinite(*parsed)) {
    err << "zan " << command << ": option " << name << " needs a number, not \"" << *text << "\"\n";
    return false;
  }
  value = *parsed;
  return true;
}

std::optional<MisalignmentInputs> ReadMisalignmentOptions(const ParsedArgs& args, const std::string& command,
                                                          bool withSeed, std::ostream& err) {
  MisalignmentInputs in;
  bool ok = true;
  for (const MicroOption& o : kElementErrorOptions) {
    double value = 0.0;
    ok = NumberOption(args, command, o.name, value, err) && ok;
    in.*o.field = value * 1e-6;
  }
  for (const KindOption& k : kKindErrorOptions) {
    double values[3] = {0.0, 0.0, 0.0};
    bool given = false;
    for (int f = 0; f < 3; ++f) {
      const std::string name = std::string(k.prefix) + kKindErrorFields[f];
      given = given || args.Has(name);
      ok = NumberOption(args, command, name, values[f], err) && ok;
    }
    if (given) in.byKind[k.kind] = {values[0] * 1e-6, values[1] * 1e-6, values[2] * 1e-6};
  }
  double factor = 100.0, seed = 0.0, cut = 2.0;
  ok = NumberOption(args, command, "--element-on-girder", factor, err) && ok;
  if (withSeed) ok = NumberOption(args, command, "--seed", seed, err) && ok;
  ok = NumberOption(args, command, "--cut", cut, err) && ok;
  if (!ok) return std::nullopt;
  if (seed != std::floor(seed) || std::abs(seed) > 9.0e15) {
    err << "zan " << command << ": --seed needs an integer\n";
    return std::nullopt;
  }
  in.elementOnGirder = factor / 100.0;
  in.seed = static_cast<std::int64_t>(seed);
  in.cut = std::max(1.0, cut);
  in.includeMonitors = !args.Has("--exclude-bpms");
  return in;
}

bool ReadCorrectionOptions(const ParsedArgs& args, const std::string& command, int& iterations,
                           std::array<int, 2>& singularValues, std::ostream& err) {
  double count = 1.0;
  if (!NumberOption(args, command, "--iterations", count, err)) return false;
  if (count < 1.0 || count > 1000.0 || count != std::floor(count)) {
    err << "zan " << command << ": --iterations needs a number from 1 to 1000\n";
    return false;
  }
  iterations = static_cast<int>(count);
  const std::optional<std::string> text = args.Value("--singular-values");
  if (!text) return true;
  const size_t comma = text->find(',');
  const std::optional<double> nx = ParseNumber(text->substr(0, comma));
  const std::optional<double> ny = comma == std::string::npos ? nx : ParseNumber(text->substr(comma + 1));
  if (!nx || !ny || *nx < 1 || *ny < 1 || *nx > 1e6 || *ny > 1e6) {
    err << "zan " << command << ": --singular-values needs NX,NY (whole numbers of at least 1), not \"" << *text
        << "\"\n";
    return false;
  }
  singularValues = {static_cast<int>(*nx), static_cast<int>(*ny)};
  return true;
}

}  // namespace zan::cli
