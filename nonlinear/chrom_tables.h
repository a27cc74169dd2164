// The coefficient tables of the driving terms, filled once from the kick points.
#pragma once

#include "nonlinear/chrom_model.h"

namespace zan {

// One-period tables: the first-order unit sums and linear chromaticity per family, and per
// ordered pair of families the tune-shift coefficients and the ordered and full double sums of
// the second-order rows. Ring values follow from SetPeriods.
void ComputeCoefficientTables(ChromModel& chrom);

}  // namespace zan
