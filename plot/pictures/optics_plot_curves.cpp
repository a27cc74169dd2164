/*
 * Prepares the curves of the optics plot and the scales of its axes. The number of displayed
 * columns steers both the sampling and the scan of the table for maxima. Table maxima are found
 * first, starting from fixed floors, and the sampled points can then only raise them. CurveSampler
 * keeps the curves of its last call beside the table rows they came from, so that unchanged rows
 * need no new sampling.
 */
#include "plot/pictures/optics_plot_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zan {

// Positions count from 1, so entry 0 is skipped. A position whose element index is out of range
// adds no length.
double LatticeLength(const LatticeModel& model) {
  double length = 0.0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e >= 0 && e < static_cast<int>(model.latticeElements.size())) {
      length += model.latticeElements[static_cast<size_t>(e)].length;
    }
  }
  return length;
}

int DisplayedColumns(const OpticsTable& table) {
  // A columnCount of 0 or 1 falls back to the history; the clamp still shows one column when the
  // history is empty.
  const int columns = table.columnCount > 1 ? table.columnCount : table.historyCount;
  return std::clamp(columns, 1, kOpticsColumns);
}

namespace {

// Values that are not finite never set a scale.
void Raise(double& largest, double v) {
  if (std::isfinite(v) && v > largest) largest = v;
}

}  // namespace

OpticsPlotScales AutoOpticsScales(const OpticsTable& table) {
  OpticsPlotScales scales{kMinBetaScale, kMinDispersionScale, kMinOrbitScale};
  for (int c = 0; c < DisplayedColumns(table); ++c) {
    const std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(c)];
    // Starting at 1 leaves row 0 out of the scales.
    for (size_t j = 1; j < rows.size(); ++j) {
      Raise(scales.betaMax, rows[j][kRowBetaX]);
      Raise(scales.betaMax, rows[j][kRowBetaY]);
      Raise(scales.dispersionMax, std::fabs(rows[j][kRowEtaX]));
      Raise(scales.orbitMaxMm, std::fabs(rows[j][kRowOrbitX]));
    }
  }
  // Until here the orbit maximum is in metres, like the rows and its floor; the floor of 1e-10 m
  // becomes 1e-7 mm.
  scales.orbitMaxMm *= 1000.0;
  return scales;
}

std::vector<ColumnCurves> SampleOpticsCurves(const OpticsTable& table, const LatticeModel& model,
                                             bool nonlinearKicks, const FineSamplingOptions& options) {
  std::vector<ColumnCurves> curves;
  const int shown = DisplayedColumns(table);
  for (const int column : {1, 2, 0}) {
    if (column >= shown) continue;
    curves.push_back({column, FineSampling(table, column, model, nonlinearKicks, options)});
  }
  return curves;
}

namespace {

// Compares bytes, so rows holding identical NaN values still match, which == on the numbers would
// deny.
bool SameRows(const std::vector<OpticsRow>& a, const std::vector<OpticsRow>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(OpticsRow)) == 0;
}

bool SameSampling(const FineSamplingOptions& a, const FineSamplingOptions& b) {
  return a.sMin == b.sMin && a.sMax == b.sMax && a.ds == b.ds && a.enabled == b.enabled;
}

}  // namespace

// Works in two passes: the first takes over or samples each column, the second stores the rows of
// the new ones. After a new run with three columns, column 1 finds the old column 0, column 2
// finds the old column 1, and only column 0 is sampled. The model is not compared, so a changed
// lattice needs Clear first.
const std::vector<ColumnCurves>& CurveSampler::Sample(const OpticsTable& table, const LatticeModel& model,
                                                      bool nonlinearKicks, const FineSamplingOptions& options) {
  // Must come before the members are overwritten, or the change would go unnoticed and old points
  // would be reused.
  if (!SameSampling(options, options_) || nonlinearKicks != nonlinearKicks_) Clear();
  options_ = options;
  nonlinearKicks_ = nonlinearKicks;
  std::vector<ColumnCurves> curves;
  std::vector<std::vector<OpticsRow>> rows;
  const int shown = DisplayedColumns(table);
  for (const int column : {1, 2, 0}) {
    if (column >= shown) continue;
    const std::vector<OpticsRow>& tableRows = table.columns[static_cast<size_t>(column)];
    size_t k = 0;
    while (k < rows_.size() && !SameRows(rows_[k], tableRows)) ++k;
    if (k < rows_.size()) {
      curves.push_back({column, std::move(curves_[k].points)});
      rows.push_back(std::move(rows_[k]));
      // Both lists lose the same index to stay paired; the entry has been moved from and must not
      // match again.
      curves_.erase(curves_.begin() + static_cast<std::ptrdiff_t>(k));
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      curves.push_back({column, FineSampling(table, column, model, nonlinearKicks, options)});
      // An empty entry marks a column sampled anew for the second pass.
      rows.emplace_back();
    }
  }
  // The new runs' rows go into the buffers of the columns that left the history.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].empty()) continue;
    if (!rows_.empty()) {
      // Runs after all matching is done, so the rows left over are no longer needed and only their
      // memory is reused.
      rows[i] = std::move(rows_.back());
      rows_.pop_back();
    }
    const std::vector<OpticsRow>& tableRows = table.columns[static_cast<size_t>(curves[i].column)];
    rows[i].assign(tableRows.begin(), tableRows.end());
  }
  curves_ = std::move(curves);
  rows_ = std::move(rows);
  return curves_;
}

void IncludeSampledCurves(OpticsPlotScales& scales, const std::vector<ColumnCurves>& curves) {
  for (const ColumnCurves& column : curves) {
    for (const SamplePoint& p : column.points) {
      Raise(scales.betaMax, p.betax);
      Raise(scales.betaMax, p.betay);
      Raise(scales.dispersionMax, std::fabs(p.etax));
      // Sampled orbits are in metres while the scale is already in mm, hence the factor here for
      // each point.
      Raise(scales.orbitMaxMm, 1000.0 * std::fabs(p.orbitX));
    }
  }
}

OpticsPlotScales AutoPlotScales(const OpticsTable& table, const std::vector<ColumnCurves>& curves) {
  OpticsPlotScales scales = AutoOpticsScales(table);
  IncludeSampledCurves(scales, curves);
  return scales;
}

}  // namespace zan
