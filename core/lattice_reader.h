// Reader of the lattice file (".zan"): global beam parameters, variables, element definitions
// and segments (beam lines), in a case-insensitive free format.
//
// The text is cut into statements at ";" after dropping line breaks and "{...}" comments and
// upper-casing everything else. A statement is an element or segment definition
// ("NAME: ..."), a global parameter or variable ("KEY = value"), or ignored. Problems go to
// the lattice message sink as "LATTICE ERROR > ..." lines and reading goes on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/lattice_model.h"
#include "core/log.h"

namespace zan {

// The statements of a lattice text: line breaks and comments removed, upper case, cut at ";";
// the text after the last ";" is dropped.
std::vector<std::string> LatticeStatements(std::string_view text);

// Resets the model and fills it from the text. Side files named in the text are read relative
// to model.workingDirectory. The caller expands the lattice afterwards.
void ReadLattice(std::string_view text, LatticeModel& model, MessageLog& log);

// Takes the title from a comment "{com ... com}" in the text as written (case kept), without
// the blank after "{com" and the one before "com}", and logs a non-empty title in quotes.
void ReadTitleComment(std::string_view text, LatticeModel& model, MessageLog& log);

// Reads a lattice file from disk: sets latticeFileName and workingDirectory, reads and expands
// the lattice (its last segment), logs "Read NAME: n elements and m segments." and applies the
// title comment. A missing or unreadable file is logged and leaves the model unchanged;
// returns false then.
bool ReadLatticeFile(const std::filesystem::path& path, LatticeModel& model, MessageLog& log);

}  // namespace zan
