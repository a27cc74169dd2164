#include "cli/jobs/orbit_options.h"

#include <algorithm>
#include <cmath>

#include "cli/jobs/shared_options.h"
#include "core/text/format.h"

namespace zan::cli {

std::vector<OptionSpec> MisalignmentOptions() {
  constexpr ValueRule kNumber = {ValueKind::kNumber};
  std::vector<OptionSpec> options = {OrbitCutOption()};
  const auto unit = [](const std::string& name) { return name.ends_with("roll") ? "URAD" : "UM"; };
  for (const MicroOption& o : kElementErrorOptions) {
    const std::string name = o.name;
    const std::string what = name.starts_with("--element") ? "every magnet (column \"Elem.\" of the window)"
                             : name.starts_with("--girder") ? "the girders"
                                                            : "the girder joints";
    options.push_back({name, true, kNumber, unit(name), "rms error of " + what + " [um or urad]"});
  }
  for (const KindOption& k : kKindErrorOptions) {
    for (const char* f : kKindErrorFields) {
      const std::string name = std::string(k.prefix) + f;
      options.push_back({name, true, kNumber, unit(name),
                         "rms error of the " + std::string(k.name) + " magnets instead [um or urad]"});
    }
  }
  options.push_back({"--element-on-girder", true, kNumber, "PCT",
                     "factor on the errors of magnets on girders [%] (default 100)"});
  options.push_back({"--exclude-bpms", false, {}, "", "leave the monitors aligned"});
  return options;
}

std::vector<OptionSpec> CorrectionOptions() {
  return {{"--correct", false, {}, "", "correct the orbit with the correctors by SVD"},
          OrbitIterationsOption(),
          SingularValuesOption()};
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
  // --seed and --cut are checked by their declarations (a whole number, at least 1).
  in.elementOnGirder = factor / 100.0;
  in.seed = static_cast<std::int64_t>(seed);
  in.cut = cut;
  in.includeMonitors = !args.Has("--exclude-bpms");
  return in;
}

bool ReadCorrectionOptions(const ParsedArgs& args, const std::string& command, int& iterations,
                           std::array<int, 2>& singularValues, std::ostream& err) {
  // Both options are checked by their declarations before the command starts.
  double count = 1.0;
  if (!NumberOption(args, command, "--iterations", count, err)) return false;
  iterations = static_cast<int>(count);
  const std::optional<std::string> text = args.Value("--singular-values");
  if (!text) return true;
  const size_t comma = text->find(',');
  const std::optional<double> nx = ParseNumber(text->substr(0, comma));
  const std::optional<double> ny = comma == std::string::npos ? nx : ParseNumber(text->substr(comma + 1));
  singularValues = {static_cast<int>(nx.value_or(0.0)), static_cast<int>(ny.value_or(0.0))};
  return true;
}

}  // namespace zan::cli
