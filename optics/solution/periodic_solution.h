// Start values from the transfer matrix of one pass: the periodic solution of a cell (one-turn
// matrix) and the symmetric solution of a half cell between two symmetry points.
#pragma once

#include "core/model/lattice_model.h"
#include "numerics/matrix5.h"

namespace zan {

// Periodic Twiss and dispersion of the one-turn matrix m, written into the initial values
// (and copied to the final values, with the orbit). Each plane's beta and alpha are written as
// soon as they are found; a plane without a stable solution (|cos mu| >= 1 or m01 = 0) keeps
// its values. Returns whether both planes and both dispersion equations were solved, and sets
// model.flags.periodicFound to that.
bool PeriodicSolution(LatticeModel& model, const Matrix5& m);

// Symmetric solution: m maps one symmetry point (alpha = 0, D' = 0) to the next. Writes the
// initial values at the start and the final values at the end. Returns whether it exists;
// nothing is written when m00 m10 = 0 or m22 m32 = 0.
bool SymmetricSolution(LatticeModel& model, const Matrix5& m);

}  // namespace zan
