/*
 * Formats numbers into padded columns and gives the output writers guarded access to the table and
 * the lattice. The appending functions do the work on a caller's string, and the variants
 * returning a string wrap them. Lookups with a position or row out of range give a zero row or
 * null instead of reading past the end.
 */
#include "optics/output/optics_output_fields.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/text/fixed_field.h"

namespace zan {
namespace {

// Appends `text` right-aligned in a field of `width` characters.
void AppendRightAligned(std::string& out, std::string_view text, int width) {
  // Clamping a negative width to 0 keeps the cast from turning it into a huge size. Text longer
  // than the field is kept whole: 12345 in width 3 comes out as 12345.
  if (text.size() < static_cast<size_t>(std::max(width, 0))) out.append(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
}

}  // namespace

void AppendFieldFixed(std::string& out, double x, int width, int decimals) { AppendFixedField(out, x, width, decimals); }

void AppendFieldInteger(std::string& out, long long n, int width) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion always
  // fits and its error code need not be checked.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  AppendRightAligned(out, std::string_view(digits, static_cast<size_t>(r.ptr - digits)), width);
}

std::string FieldFixed(double x, int width, int decimals) {
  std::string field;
  AppendFieldFixed(field, x, width, decimals);
  return field;
}

std::string FieldInteger(long long n, int width) {
  std::string field;
  AppendFieldInteger(field, n, width);
  return field;
}

const LatticeSummary& CurrentSummary(const OpticsTable& table) {
  // A count of 0 still selects summary 0, and a count of 2 selects index 1.
  const int last = std::clamp(table.columnCount, 1, kOpticsColumns) - 1;
  return table.summaries[static_cast<size_t>(last)];
}

OpticsRow ColumnZeroRow(const OpticsTable& table, int row) {
  const std::vector<OpticsRow>& rows = table.columns[0];
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return OpticsRow{};
  return rows[static_cast<size_t>(row)];
}

const Element* ElementAt(const LatticeModel& model, int j) {
  // Lattice positions count from 1, so 0 is rejected along with everything beyond the end.
  if (j < 1 || j > model.LatticeCount()) return nullptr;
  const int e = model.lattice[static_cast<size_t>(j)].element;
  if (e < 0 || static_cast<size_t>(e) >= model.latticeElements.size()) return nullptr;
  // Points into the model, so it is valid only as long as the model's element list is left
  // unchanged.
  return &model.latticeElements[static_cast<size_t>(e)];
}

void WriteSampledCurves(TextOutput& out, const std::vector<SamplePoint>& points) {
  std::string& text = out.Text();
  for (const SamplePoint& p : points) {
    // The gnuplot script picks these columns by number (1:2, 1:3 and 1:4), so their order must not
    // change without it.
    for (const double v : {p.s, p.betax, p.betay, p.etax}) AppendFieldFixed(text, v, 12, 6);
    text += '\n';
    out.MayFlush();
  }
}

std::string SampledCurveText(const std::vector<SamplePoint>& points) {
  TextOutput out;
  WriteSampledCurves(out, points);
  return out.Take();
}

}  // namespace zan
