// Optics inside elements for the plots: the Twiss, dispersion and orbit recomputed at fine
// steps through the elements that lie in a plot range, from the table rows at their entries.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/optics_table.h"

namespace zan {

struct FineSamplingOptions {
  double sMin = 0.0;  // plot range [m]
  double sMax = 0.0;
  double ds = 0.0;    // resolution [m]; the range of an element is split into trunc(l/ds)+1 slices
  bool enabled = true;  // off: no points at all
};

struct SamplePoint {
  double s = 0.0;
  double betax = 0.0, betay = 0.0;
  double etax = 0.0, etay = 0.0;
  double alphax = 0.0, alphay = 0.0;
  double etaxp = 0.0, etayp = 0.0;
  double curlyH = 0.0;  // gamma D^2 + 2 alpha D D' + beta D'^2 of the horizontal plane
  double orbitX = 0.0;
};

// Points inside every Drift, Quadrupole, Bending, Sextupole, Solenoid, Undulator and Combined
// element of positive length that overlaps [sMin, sMax], for column `column` of the table
// (its momentum deviation from the column's summary). Sextupole kicks act only with
// nonlinearKicks on. Edges of bends act at the element ends; no misalignments.
std::vector<SamplePoint> FineSampling(const OpticsTable& table, int column,
                                      const LatticeModel& model, bool nonlinearKicks,
                                      const FineSamplingOptions& options);

}  // namespace zan
