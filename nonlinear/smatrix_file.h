// The sensitivity ("S-") matrix file: the natural first-order terms of one period, each
// sextupole family's coefficients per unit b3L and the totals, for use by other programs.
#pragma once

#include <optional>
#include <string>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "nonlinear/chrom_model.h"

namespace zan {

// The file's text at the current strengths (EvaluateTerms need not have run).
std::string SMatrixText(const ChromModel& chrom, const LatticeModel& model);

// Writes DIRECTORY/STEM_smatrix.txt (STEM: the lattice file name up to its first "."; the
// model's working directory when `directory` is empty) and logs "sextupole matrix was written
// to " and the name; logs an error and returns nothing when the file cannot be written.
std::optional<std::string> WriteSMatrix(const ChromModel& chrom, const LatticeModel& model,
                                        const std::string& directory, MessageLog& log);

}  // namespace zan
