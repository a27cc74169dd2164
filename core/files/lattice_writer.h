// The lattice text generator: the model's definitions (elements, variables, segments and the
// global beam parameters) as a lattice file that the reader (core/lattice_reader.h) reads back,
// or as input for Tracy-2, elegant, MAD-X or BMAD. One generator for all five formats; the
// differences are the table of core/export_dialect.h and a few per-format sections.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/files/export_dialect.h"
#include "core/model/lattice_model.h"

namespace zan {

// Receives trace lines (for the diagnostics file), one call per line, without line end.
using LineSink = std::function<void(std::string_view line)>;

// The whole text of the file, lines ending in CR LF, in the case the model holds (callers that
// write a file lower-case it, see core/export_files.h). Does not change the model.
// The exports to Tracy-2, MAD-X and BMAD send the list of bends and segments that get a
// mirrored "I_" copy to `diagnostics` (when given).
std::string GenerateLatticeText(const LatticeModel& model, LatticeFormat format,
                                const LineSink& diagnostics = {});

}  // namespace zan
