// Keeping the variable link of element strengths that a calculation changed: a sextupole family
// set by the chromaticity correction, a strength set by an optimiser. Where the file defined the
// strength by one variable (K = MSF), the variable takes the new value, so that the written
// file keeps "K = MSF" with "MSF = <new value>"; where it cannot, the strength is written as its
// number and a note says why.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// For every working element whose strength (k of a quadrupole, bend, combined magnet or
// sextupole) no longer equals the value of its expression: when the expression is a single
// variable defined by a plain number that no other expression reads (of any working element or
// variable), that variable takes the strength; otherwise the expression is dropped. Returns
// one note per changed strength: "MSF = 34.5532 (SF)" or "SF: ... ; its new strength is
// written as a number".
std::vector<std::string> KeepStrengthVariables(LatticeModel& model);

}  // namespace zan
