// What the optics plot draws as curves: the columns of the optics table on show, their
// sampled optics inside the elements, and the scales of the two vertical axes.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/fine_sampling.h"
#include "optics/output/optics_table.h"

namespace zan {

// Full scales of the plot: the beta axis reaches 1.5 betaMax, the second axis runs from
// −2 × its maximum to its maximum.
struct OpticsPlotScales {
  double betaMax = 0.001;       // [m]
  double dispersionMax = 1e-4;  // [m]
  double orbitMaxMm = 1e-7;     // [mm]
};

// Scale floors of the automatic scale: a lattice without dispersion or orbit still gets an
// axis (1e-4 m of dispersion, 1e-10 m of orbit).
inline constexpr double kMinBetaScale = 0.001;
inline constexpr double kMinDispersionScale = 1e-4;
inline constexpr double kMinOrbitScale = 1e-10;

// The length of the whole lattice, the sum of the lengths at all positions [m]: the view of
// the plot at zoom level 0.
double LatticeLength(const LatticeModel& model);

// Columns on show: the three momenta in momentum mode, otherwise the current run and the
// previous runs kept in the history (1 … 3).
int DisplayedColumns(const OpticsTable& table);

// The automatic scales from rows 1 … N of the displayed columns: the largest beta of either
// plane, the largest |Dx| and the largest |x| (in mm), each at least its floor.
// Values that are not finite are passed over.
OpticsPlotScales AutoOpticsScales(const OpticsTable& table);

// The sampled optics of one column.
struct ColumnCurves {
  int column = 0;
  std::vector<SamplePoint> points;
};

// FineSampling of every displayed column, in drawing order: columns 1 and 2 first, column 0
// last, so that the current optics lie on top.
std::vector<ColumnCurves> SampleOpticsCurves(const OpticsTable& table, const LatticeModel& model,
                                             bool nonlinearKicks, const FineSamplingOptions& options);

// SampleOpticsCurves for a window that redraws after every run: the history moves the rows
// of column 0 on to column 1 and of column 1 to column 2, and a column whose rows are
// exactly those of a column sampled at the last call, over the same range and step and with
// the same kicks, takes those points again instead of sampling anew. A knob drag then
// samples one column per redraw, not three. The curves stay in the sampler until the next
// call (no copy of the points per redraw); the rows it compares are kept in buffers it reuses.
class CurveSampler {
 public:
  const std::vector<ColumnCurves>& Sample(const OpticsTable& table, const LatticeModel& model, bool nonlinearKicks,
                                          const FineSamplingOptions& options);
  // Forgets every kept column (the lattice itself changed).
  void Clear() {
    curves_.clear();
    rows_.clear();
  }

 private:
  // curves_[i] was sampled from rows_[i].
  std::vector<ColumnCurves> curves_;
  std::vector<std::vector<OpticsRow>> rows_;
  FineSamplingOptions options_;
  bool nonlinearKicks_ = false;
};

// Raises the scales to the largest values of the sampled curves, which may exceed those at
// the element ends inside focusing elements; a picture for a report then shows every peak
// inside the axes.
void IncludeSampledCurves(OpticsPlotScales& scales, const std::vector<ColumnCurves>& curves);

// The automatic scales of a drawing: the maxima over the table rows and over the sampled
// points of the drawn range, so that no curve is cut at the top of the frame (inside a bend
// the dispersion rises above its values at the element ends). The window and zan plot use it.
OpticsPlotScales AutoPlotScales(const OpticsTable& table, const std::vector<ColumnCurves>& curves);

}  // namespace zan
