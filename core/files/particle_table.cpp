/*
 * Turns the text of a particle table into rows of five numbers and reports the first bad line.
 * ParseParticleTable walks the text with one offset that NextLine moves forward, checks the
 * header, then cuts each remaining line at its commas. One bad line discards the rows read so far.
 */
#include "core/files/particle_table.h"

#include <cmath>

#include "core/text/format.h"

namespace zan {
namespace {

// The next line of `text` from `at` without its LF or CR LF end; moves `at` past it.
std::string_view NextLine(std::string_view text, size_t& at) {
  const size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  at = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<std::vector<ParticleRow>> ParseParticleTable(std::string_view text, std::string& error) {
  size_t at = 0;
  if (TrimSpaces(NextLine(text, at)) != kParticleTableHeader) {
    error = "the first line must be " + std::string(kParticleTableHeader);
    return std::nullopt;
  }
  std::vector<ParticleRow> rows;
  for (int number = 2; at < text.size(); ++number) {
    const std::string_view line = NextLine(text, at);
    if (TrimSpaces(line).empty()) continue;
    ParticleRow row{};
    size_t cells = 0, from = 0;
    bool numbers = true;
    for (;;) {
      const size_t comma = line.find(',', from);
      const std::string_view cell =
          line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
      const std::optional<double> value = ParseNumber(TrimSpaces(cell));
      if (!value || !std::isfinite(*value)) numbers = false;
      // Cells past the fifth are counted but not stored; "1,2,3,4,5," has six because of its
      // trailing comma and is rejected.
      if (numbers && cells < row.size()) row[cells] = *value;
      ++cells;
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (cells != row.size() || !numbers) {
      error = "line " + std::to_string(number) + " needs five numbers (" + std::string(kParticleTableHeader) +
              ")" + (cells > row.size() ? ", not " + std::to_string(cells) + " columns" : "");
      return std::nullopt;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zan
