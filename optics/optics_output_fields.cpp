/*
 * Supplies the pieces the optics text builders share: fixed-width number fields, and lookups into
 * the optics table and the lattice that check their index. An index out of range yields a default
 * row or a null pointer instead of an invalid access, so the builders can loop over lattice
 * positions without checking the table's size.
 */
#include "optics/optics_output_fields.h"

#include <algorithm>

#include "core/text/format.h"

namespace zan {
namespace {

// FormatFixed keeps at most this many significant digits: all a double holds.
constexpr int kAllDigits = 17;

std::string PadLeft(std::string text, int width) {
  // Text longer than the width is kept whole: 42 in width 5 gets three blanks, while 123456 stays
  // as it is.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace

std::string FieldFixed(double x, int width, int decimals) {
  return PadLeft(FormatFixed(x, kAllDigits, decimals), width);
}

std::string FieldInteger(long long n, int width) { return PadLeft(std::to_string(n), width); }

const LatticeSummary& CurrentSummary(const OpticsTable& table) {
  // The clamp makes a column count of 0 select the first summary and keeps a too large count
  // inside the array.
  const int last = std::clamp(table.columnCount, 1, kOpticsColumns) - 1;
  return table.summaries[static_cast<size_t>(last)];
}

OpticsRow ColumnZeroRow(const OpticsTable& table, int row) {
  const std::vector<OpticsRow>& rows = table.columns[0];
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return OpticsRow{};
  return rows[static_cast<size_t>(row)];
}

const Element* ElementAt(const LatticeModel& model, int j) {
  // Lattice positions count from 1. The returned pointer refers into the model and holds only
  // while its element list is unchanged.
  if (j < 1 || j > model.LatticeCount()) return nullptr;
  const int e = model.lattice[static_cast<size_t>(j)].element;
  if (e < 0 || static_cast<size_t>(e) >= model.latticeElements.size()) return nullptr;
  return &model.latticeElements[static_cast<size_t>(e)];
}

std::string SampledCurveText(const std::vector<SamplePoint>& points) {
  std::string text;
  for (const SamplePoint& p : points) {
    text += FieldFixed(p.s, 12, 6) + FieldFixed(p.betax, 12, 6) + FieldFixed(p.betay, 12, 6) +
            FieldFixed(p.etax, 12, 6) + "\n";
  }
  return text;
}

}  // namespace zan
