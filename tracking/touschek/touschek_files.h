// The Touschek study's files: the sample table and the lattice input for the external Touschek
// lifetime code ZAPLAT.
#pragma once

#include <string>

#include "tracking/touschek/touschek_study.h"

namespace zan {

// The sample table: header, dashed line, 17 values per sample (SI units), dashed line.
std::string TouschekTableText(const TouschekStudy& study);

// The ZAPLAT input: the samples thinned to more than a 399th of the period apart (the last
// always kept), the count and circumference, the lattice file's full path, then per point
// s, beta_x, alpha_x, beta_y, alpha_y, eta_x, eta_x' and "  0.0".
std::string ZaplatText(const TouschekStudy& study, const std::string& latticePath);

}  // namespace zan
