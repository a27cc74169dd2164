// Linear chromaticity correction with two sextupole families: the 2x2 matrix of the
// one-period chromaticity per unit slice strength, and the step that puts the chromaticities
// on the targets of terms 0 and 1.
#pragma once

#include <optional>
#include <string>

#include "core/model/lattice_model.h"
#include "nonlinear/chrom_model.h"

namespace zan {

struct ChromaCorrection {
  int first = -1, second = -1;  // sextupole family indices
  double inverse[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
};

// Factors of the chromaticity knobs for the control-system snapshot of the magnet currents.
struct ChromaSnapshot {
  bool valid = false;
  double chromX = 0.0, chromY = 0.0;  // one-period targets
  double sfx = 0.0, sfy = 0.0, sdx = 0.0, sdy = 0.0;
};

// The matrix a_0i = sum beta_x D / 2 pi, a_1i = -sum beta_y D / 2 pi over the kicks of the
// two families, inverted; nothing when |det| < 1e-6 (or the families are the same or invalid).
std::optional<ChromaCorrection> ChromaMatrix(const ChromModel& chrom, int first, int second);

// The message of a failed ChromaMatrix.
std::string ChromaImpossibleMessage(const ChromModel& chrom, const LatticeModel& model, int first,
                                    int second);

// Moves the two families' slice strengths so that the analytic one-period chromaticities
// become the ring targets of terms 0 and 1 divided by the periods; writes the elements.
// Returns the snapshot factors.
ChromaSnapshot CorrectChromaticity(ChromModel& chrom, LatticeModel& model, const ChromaCorrection& c);

// Changes the two families' slice strengths by inverse * (dx, dy) with (dx, dy) a one-period
// chromaticity change; writes the elements.
void StepChromaticity(ChromModel& chrom, LatticeModel& model, const ChromaCorrection& c, double dx,
                      double dy);

}  // namespace zan
