// The two-family chromaticity correction on a lattice model as `zan chroma`, its Python method
// and the nonlinear optimisation run it: the families found by name, the correction on the
// optics' chromaticity.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "nonlinear/chroma_on_optics.h"

namespace zan {

// The outcome of one correction: the two families' total b3L and the ring chromaticity.
struct ChromaCorrected {
  std::string names[2];
  double strength[2] = {0.0, 0.0};
  RingChromaticity chromaticity;
};

// Sets up the sextupole terms of `model` (their lines go to `log`), finds the two families by
// element name and sets their strengths in `model` so that the optics' ring chromaticities take
// `target`. Nothing when that is impossible: `error` says why, or stays empty when the lattice
// has no periodic solution (the log said so).
std::optional<ChromaCorrected> CorrectChromaticityWithFamilies(LatticeModel& model, MessageLog& log,
                                                               const std::pair<std::string, std::string>& names,
                                                               const double (&target)[2], std::string& error);

}  // namespace zan
