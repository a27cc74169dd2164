#include "cli/jobs/touschek_inputs.h"

#include <cmath>
#include <optional>

#include "core/text/format.h"

namespace zan::cli {

bool HasRfInputs(const ParsedArgs& args, const std::string& command, const std::string& when, std::ostream& err) {
  if (args.Value("--voltage") && args.Value("--harmonic")) return true;
  err << "zan " << command << ": --voltage and --harmonic are required" << (when.empty() ? "" : " " + when)
      << ": the RF bucket of the ring decides the acceptance and the bunch length\n";
  return false;
}

bool ReadTouschekInputs(const ParsedArgs& args, TouschekInputs& inputs, double circumference,
                        const std::string& command, std::ostream& err) {
  for (const TouschekInputOption& o : kTouschekInputOptions) {
    const std::optional<std::string> text = args.Value(o.name);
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
  if (inputs[kTouschekBunches] > inputs[kTouschekHarmonic]) inputs[kTouschekBunches] = inputs[kTouschekHarmonic];
  return true;
}

}  // namespace zan::cli
