/*
 * Reads quadrupole strengths from text lines such as "qf[k1] = 1.5" and writes them into the
 * working elements. Lines that do not parse, or that name another parameter, are skipped without
 * ending the import.
 */
#include "optics/view/strength_import.h"

#include "core/text/format.h"
#include "optics/output/optics_output.h"

namespace zan {

std::optional<StrengthLine> ParseStrengthLine(std::string_view line) {
  const size_t open = line.find('[');
  const size_t close = line.find(']');
  const size_t equals = line.find('=');
  if (open == std::string_view::npos || close == std::string_view::npos || equals == std::string_view::npos ||
      !(open < close && close < equals)) {
    return std::nullopt;
  }
  StrengthLine parsed;
  // The name is put in upper case for the comparison with element names, while the parameter keeps
  // its case, so "K1" is not accepted as "k1".
  parsed.name = ToUpper(TrimSpaces(line.substr(0, open)));
  parsed.parameter = TrimSpaces(line.substr(open + 1, close - open - 1));
  // Only blanks may stand between the bracket and the equals sign.
  if (parsed.name.empty() || !TrimSpaces(line.substr(close + 1, equals - close - 1)).empty()) return std::nullopt;
  const std::optional<double> value = ParseNumber(TrimSpaces(line.substr(equals + 1)));
  if (!value) return std::nullopt;
  parsed.value = *value;
  return parsed;
}

int ImportQuadrupoleStrengths(LatticeModel& model, const std::vector<std::string>& lines) {
  int set = 0;
  for (const std::string& line : lines) {
    const std::optional<StrengthLine> parsed = ParseStrengthLine(line);
    if (!parsed || parsed->parameter != "k1") continue;
    for (Element& e : model.latticeElements) {
      if (e.kind == kQuadrupole && e.name == parsed->name) {
        e.quad.k = parsed->value;
        // Counts elements set, not lines: a name matching no quadrupole adds nothing, and a
        // repeated line counts again while its value replaces the earlier one.
        ++set;
      }
    }
  }
  return set;
}

std::string StrengthImportDirectory(const LatticeModel& model) {
  return OpticsOutputBase(model, "") + "_mogares/";
}

}  // namespace zan
