// Reader of elegant lattice files (.lte): element definitions "NAME: CLASS, P=value, ...",
// "NAME: LINE=(...)" with repetition and reflection, "% rpn sto NAME" definitions, quoted RPN
// expressions, "&" continuation lines, USE and "#include:". elegant's classes are translated to
// the MAD-X names the builder knows (CSBEND -> SBEND, KQUAD -> QUADRUPOLE, ...); diagnostics
// and other elements without optics (WATCH, CHARGE, MALIGN ...) are left out with a message.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/files/import/imported_lattice.h"

namespace zan::import {

void ReadElegant(std::string_view text, const std::filesystem::path& path, ImportedLattice& out);

}  // namespace zan::import
