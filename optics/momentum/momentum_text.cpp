/*
 * Turns a momentum scan into text: a column listing of a plot mode's quantities, followed by the
 * table of their fit coefficients. The table is built as cells first, so that MomentumText can
 * join them into lines while other callers use the cells as they are. Fits and targets are held in
 * display units with dp/p in %, and conversion to SI happens cell by cell on output and is undone
 * for a typed target.
 */
#include "optics/momentum/momentum_text.h"

#include <cmath>

#include "core/text/format.h"

namespace zan {

namespace {
constexpr std::string_view kRule = "# -----------------------------------------------------";

std::string Coefficient(double c, int q, int k, MomentumTableUnits units) {
  if (units == MomentumTableUnits::kSi) {
    // With dp/p in % equal to 100 times the fraction, the k-th power brings out 100^k, and the
    // factor undoes the display scaling. For X (factor 1000), A1 = 2 mm per % becomes 2 * 100 /
    // 1000 = 0.2 m.
    c *= std::pow(100.0, k) / kMomentumQuantities[static_cast<size_t>(q)].factor;
  }
  return FormatExponent(c, 4, 2);
}

std::string Joined(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i > 0 ? " " : "") + cells[i];
  return line;
}
}  // namespace

std::string_view MomentumUnitsLabel(MomentumTableUnits units) {
  return units == MomentumTableUnits::kSi ? " S.I.[m,rad,eV]" : " like plot [%,mm,..]";
}

std::vector<std::vector<std::string>> MomentumFitTable(const MomentumScan& scan,
                                                       const MomentumTargets& targets, int mode,
                                                       int order, MomentumTableUnits units,
                                                       const std::vector<double>& reference) {
  // The mode is used as an index unchecked, so the caller must pass 0 ... 19.
  const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(mode)];
  const bool target = targets.InSet(m.pos);
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header = {"", std::string(kMomentumQuantities[static_cast<size_t>(m.pos)].name)};
  // The third column holds either the second quantity or the target, so a mode with two quantities
  // shows no target even when its first one is in the set.
  if (m.sec >= 0) header.emplace_back(kMomentumQuantities[static_cast<size_t>(m.sec)].name);
  else if (target) header.emplace_back("Target");
  table.push_back(header);
  const std::vector<double> pos = FitMomentumQuantity(scan, m.pos, order, reference);
  // The reference applies to the first quantity alone; the second is fitted as scanned.
  const std::vector<double> sec = m.sec >= 0 ? FitMomentumQuantity(scan, m.sec, order) : std::vector<double>{};
  for (int k = 0; k <= order; ++k) {
    const size_t i = static_cast<size_t>(k);
    std::vector<std::string> row = {"A" + std::to_string(k)};
    // A fit is empty when there are too few valid points; the cell then stays blank and the row is
    // still written.
    row.push_back(i < pos.size() ? Coefficient(pos[i], m.pos, k, units) : "");
    if (m.sec >= 0) {
      row.push_back(i < sec.size() ? Coefficient(sec[i], m.sec, k, units) : "");
    } else if (target && k < kMomentumTargetCoefficients) {
      // The bound on k in the condition keeps the index inside the 13 stored coefficients.
      row.push_back(Coefficient(targets.coefficients[static_cast<size_t>(m.pos)][i], m.pos, k, units));
    }
    table.push_back(row);
  }
  return table;
}

std::string MomentumText(const MomentumScan& scan, const MomentumTargets& targets, int mode,
                         int order, MomentumTableUnits units, const std::vector<double>& reference) {
  const MomentumPlotMode& m = kMomentumPlotModes[static_cast<size_t>(mode)];
  const MomentumQuantityInfo& pos = kMomentumQuantities[static_cast<size_t>(m.pos)];
  std::string text = "#  dp [%] " + std::string(m.name) + " " + std::string(pos.unit) + "\n";
  for (size_t i = 0; i < scan.values.size(); ++i) {
    text += FormatFixed(scan.dppPercent[i], 15, 3);
    for (const int q : {m.pos, m.sec}) {
      // A mode with a single quantity has -1 as its second, which must be skipped before it is
      // used as an index.
      if (q < 0) continue;
      const size_t qi = static_cast<size_t>(q);
      text += " " + (scan.valid[i] ? FormatFixed(scan.values[i][qi], 15, kMomentumQuantities[qi].decimals)
                                   : std::string(8, ' '));
    }
    text += "\n";
  }
  text += std::string(kRule) + "\n";
  text += "# Fit coefficients in units " + std::string(MomentumUnitsLabel(units)) + "\n";
  const auto table = MomentumFitTable(scan, targets, mode, order, units, reference);
  // The first header cell is empty, so the joined header starts with a blank after the "# ".
  text += "# " + Joined(table[0]) + "\n";
  for (size_t r = 1; r < table.size(); ++r) text += Joined(table[r]) + "\n";
  text += std::string(kRule) + "\n";
  return text;
}

double TargetFromTableCell(double cell, int q, int k, MomentumTableUnits units) {
  if (units != MomentumTableUnits::kSi) return cell;
  // Inverse of Coefficient: for X at k = 1, a typed 0.2 m gives 0.2 * 1000 / 100 = 2 mm per %.
  return cell * kMomentumQuantities[static_cast<size_t>(q)].factor / std::pow(100.0, k);
}

std::filesystem::path MomentumFileName(const std::filesystem::path& dir,
                                       const std::filesystem::path& latticeFile, int mode,
                                       const std::string& extension) {
  std::string stem = latticeFile.filename().string();
  // A name without a dot is kept whole, since find then returns npos. For example "ring.lat" with
  // mode 3 and ".txt" gives "ring_momentum_3.txt".
  stem = stem.substr(0, stem.find('.'));
  return dir / (stem + "_momentum_" + std::to_string(mode) + extension);
}

}  // namespace zan
