/*
 * Declares the misalignment and correction options and reads them back into the inputs of the
 * orbit study. Declaring and reading loop over the same tables in the header, so an element or
 * girder error added there appears in both. Values arrive in micrometres, microradians or percent
 * and are stored in metres, radians or as a factor. The readers rely on the declarations having
 * been checked first for limits such as whole numbers and minima; they themselves only refuse what
 * is not a finite number.
 */
#include "cli/jobs/orbit_options.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cli/jobs/shared_options.h"
#include "core/text/format.h"

namespace zan::cli {

std::vector<OptionSpec> MisalignmentOptions() {
  // Rolls in microradians, shifts in micrometres.
  const auto micro = [](const std::string& name, const std::string& what) {
    // The end of the option name decides the unit: "--girder-roll" is declared in urad,
    // "--quad-dx" in um. An angle option named otherwise would be shown as a length.
    const bool roll = name.ends_with("roll");
    return OptionSpec{name, true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, roll ? "urad" : "um"},
                      roll ? "URAD" : "UM", "rms error of " + what};
  };
  std::vector<OptionSpec> options = {OrbitCutOption()};
  for (const MicroOption& o : kElementErrorOptions) {
    const std::string name = o.name;
    // The text follows from the prefix, and whatever is neither --element nor --girder is
    // described as a joint.
    options.push_back(micro(name, name.starts_with("--element") ? "every magnet (column \"Elem.\" of the window)"
                                  : name.starts_with("--girder") ? "the girders"
                                                                 : "the girder joints"));
  }
  // Matched by index with kKindErrorOptions, so both must keep the order quadrupole, bend,
  // sextupole.
  constexpr const char* kKindNames[] = {"the quadrupoles", "the bends", "the sextupoles"};
  for (size_t k = 0; k < std::size(kKindErrorOptions); ++k) {
    for (const char* f : kKindErrorFields) {
      // Prefix and field are joined to the full name, "--quad" and "-dx" to "--quad-dx", just as
      // ReadMisalignmentOptions does it. Three kinds with three fields give nine options.
      options.push_back(micro(std::string(kKindErrorOptions[k].prefix) + f, std::string(kKindNames[k]) + " instead"));
    }
  }
  options.push_back({"--element-on-girder", true, {ValueKind::kNumber, 1, 1, -1e300, 1e300, false, "%"}, "PCT",
                     "factor on the errors of magnets on girders (default 100)"});
  options.push_back({"--exclude-bpms", false, {}, "", "leave the monitors aligned"});
  return options;
}

std::vector<OptionSpec> CorrectionOptions() {
  return {{"--correct", false, {}, "", "correct the orbit with the correctors by SVD"},
          OrbitIterationsOption(),
          SingularValuesOption()};
}

// `value` is written only on success, so the caller's default survives both an absent and a bad
// option. The result alone tells the two apart.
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
    // The call stands to the left of && so that it still runs after an earlier failure; each bad
    // option then gets its own message before the function gives up.
    ok = NumberOption(args, command, o.name, value, err) && ok;
    // Micrometres to metres, microradians to radians: 100 becomes 1e-4. An absent option stores 0.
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
    // One option of a kind is enough to create its entry, and the fields not given are then stored
    // as 0: "--quad-dx 50" alone yields {5e-5, 0, 0}. With none given there is no entry at all,
    // which differs from an entry of zeros.
    if (given) in.byKind[k.kind] = {values[0] * 1e-6, values[1] * 1e-6, values[2] * 1e-6};
  }
  // Defaults for absent options. The factor is in percent, so 100 becomes 1 below.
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
  // `iterations` is set to 1 when the option is absent, whereas `singularValues` keeps what the
  // caller put there.
  if (!NumberOption(args, command, "--iterations", count, err)) return false;
  iterations = static_cast<int>(count);
  const std::optional<std::string> text = args.Value("--singular-values");
  if (!text) return true;
  const size_t comma = text->find(',');
  // Without a comma, substr takes the whole text and the second plane reuses the first number:
  // "20" gives {20, 20}, "20,15" gives {20, 15}.
  const std::optional<double> nx = ParseNumber(text->substr(0, comma));
  const std::optional<double> ny = comma == std::string::npos ? nx : ParseNumber(text->substr(comma + 1));
  singularValues = {static_cast<int>(nx.value_or(0.0)), static_cast<int>(ny.value_or(0.0))};
  return true;
}

}  // namespace zan::cli
