/*
 * Declares the Touschek input options and reads them into the study's inputs. Both functions
 * follow the order of kTouschekInputOptions, which matters because each value is limited with the
 * help of those already stored. Values out of range are pulled in and reported on `err`, while
 * text that is not a finite number ends the reading. HasRfInputs is a separate check, for commands
 * that cannot do without the RF bucket.
 */
#include "cli/jobs/touschek_inputs.h"

#include <cmath>
#include <iterator>
#include <optional>

#include "core/text/format.h"

namespace zan::cli {

// Only the presence of the two options is tested; whether they hold usable numbers shows in
// ReadTouschekInputs.
bool HasRfInputs(const ParsedArgs& args, const std::string& command, const std::string& when, std::ostream& err) {
  if (args.Value("--voltage") && args.Value("--harmonic")) return true;
  err << "zan " << command << ": --voltage and --harmonic are required" << (when.empty() ? "" : " " + when)
      << ": the RF bucket of the ring decides the acceptance and the bunch length\n";
  return false;
}

std::vector<OptionSpec> TouschekInputOptionSpecs() {
  struct Help {
    const char* value;
    const char* text;
  };
  // Matched by index with kTouschekInputOptions, whose length drives the loop below. A new input
  // needs its entry at the same place in both tables.
  static constexpr Help kHelp[] = {
      {"PERCENT", "emittance coupling [%] (default 1)"},
      {"MA", "total beam current [mA] (default 1)"},
      {"MV", "total cavity voltage [MV] (required)"},
      {"H", "harmonic number (required)"},
      {"N", "number of bunches, at most the harmonic number (default 1)"},
      {"M", "longitudinal resolution [m] (default 0.1)"},
      {"PERCENT", "momentum resolution of the acceptance search [%] (default 1e-06)"},
      {"N", "turns to track (default 100)"},
      {"Z", "residual gas: atomic number (default 1)"},
      {"N", "residual gas: atoms per molecule (default 1)"},
      {"PBAR", "gas partial pressure [pbar] (default 1)"},
  };
  std::vector<OptionSpec> specs;
  for (size_t i = 0; i < std::size(kTouschekInputOptions); ++i) {
    // No limits are declared, since the range of an input can depend on the circumference and on
    // other inputs; ClampTouschekInput applies it on reading.
    specs.push_back({kTouschekInputOptions[i].name, true, {ValueKind::kNumber}, kHelp[i].value, kHelp[i].text});
  }
  return specs;
}

bool ReadTouschekInputs(const ParsedArgs& args, TouschekInputs& inputs, double circumference,
                        const std::string& command, std::ostream& err) {
  for (const TouschekInputOption& o : kTouschekInputOptions) {
    const std::optional<std::string> text = args.Value(o.name);
    // An absent option leaves the value the caller put into `inputs`. Values stored before a bad
    // option also stay there when false is returned.
    if (!text) continue;
    const std::optional<double> v = ParseNumber(*text);
    if (!v || !std::isfinite(*v)) {
      err << "zan " << command << ": " << o.name << " needs a number, not \"" << *text << "\"\n";
      return false;
    }
    const double clamped = ClampTouschekInput(o.input, *v, inputs, circumference);
    if (clamped != *v) {
      err << "zan " << command << ": " << o.name << " " << *text << " is outside its range; "
          << FormatGeneral(clamped, 12) << " is used\n";
    }
    inputs[o.input] = clamped;
  }
  // Needed when --harmonic is given without --bunches, as the bunch number is then never clamped
  // in the loop: with 100 bunches already in `inputs`, "--harmonic 84" brings them down to 84.
  // This happens without a note on `err`.
  if (inputs[kTouschekBunches] > inputs[kTouschekHarmonic]) inputs[kTouschekBunches] = inputs[kTouschekHarmonic];
  return true;
}

}  // namespace zan::cli
