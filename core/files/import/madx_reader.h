// Reader of MAD-X input: the statements ring lattices are written with (assignments "=" and
// deferred ":=", const/real, element definitions with class inheritance and later attribute
// changes, LINE with repetition and reflection, SEQUENCE with REFER/AT/FROM, BEAM, CALL, USE,
// OPTION RBARC). Commands that do not describe the lattice are skipped and each is listed once.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/files/import/imported_lattice.h"

namespace zan::import {

// Reads the text of the file `path` (CALLed files are read relative to its directory) into
// `out`. Problems are messages in out.messages, with their file and line.
void ReadMadx(std::string_view text, const std::filesystem::path& path, ImportedLattice& out);

}  // namespace zan::import
