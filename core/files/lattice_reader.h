// Reader of the lattice file (".zan"): global beam parameters, variables, element definitions
// and segments (beam lines), in a case-insensitive free format.
//
// The text is cut into statements at ";" after dropping line breaks and "{...}" comments and
// upper-casing everything else. A statement is an element or segment definition
// ("NAME: ..."), a global parameter or variable ("KEY = value"), or ignored. Problems go to
// the lattice message sink as "LATTICE ERROR > ..." lines and reading goes on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"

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

// Reading a lattice file takes two steps, shared by the main window (which moves the working
// directory and its settings in between) and the command-line program (ReadLatticeFile):

// Step 1: the whole text of the file, without a leading UTF-8 byte-order mark. A file that does
// not exist or cannot be read is logged as an error ("file NAME does not exist !", "can not
// read NAME !") and gives nothing; nothing else changes then.
std::optional<std::string> LoadLatticeText(const std::filesystem::path& path, MessageLog& log);

// Step 2: the loaded text of the file `fileName` becomes the lattice. latticeFileName is set,
// the text read (side files relative to model.workingDirectory, which the caller has set) and
// the segment named `segment` expanded — the last segment of the file when it is empty or
// names no segment; then "Read NAME: n elements and m segments." is logged and the title
// comment applied.
void ReadAndExpandLattice(const std::string& fileName, std::string_view text, LatticeModel& model,
                          MessageLog& log, std::string_view segment = {});

// Both steps for a file from disk, with the file's directory as model.workingDirectory; the
// settings stay where they are. Returns false when the file cannot be loaded (the model is
// unchanged then).
bool ReadLatticeFile(const std::filesystem::path& path, LatticeModel& model, MessageLog& log,
                     std::string_view segment = {});

}  // namespace zan
