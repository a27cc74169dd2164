// The document sequences of the main window, without any user interface, so that the desktop
// program and the command-line program run the same steps: start-up of the workspace, opening
// a lattice file, writing it in one of the five formats, a new lattice, the choice of the active
// segment and the steps of leaving the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/files/export_dialect.h"
#include "core/workspace.h"

namespace zan {

// Longest file name the main window shows in full; longer names show ".." + their tail.
inline constexpr std::size_t kShownFileNameLength = 50;

// The lattice file name as the main window shows it.
std::string ShownFileName(std::string_view fileName);

// The name proposed by Save as and the exports: the file's own name (without its directory)
// up to its first ".".
std::string FileNameStem(std::string_view fileName);

// Initialises a workspace as the program does before any window exists: the welcome line
// (held until a log window takes it), the reset lattice, every settings key with its default,
// home and working directory with the recently used files of the path file, the diagnostics
// file in the home directory, and the settings of the working directory.
// `currentDirectory` is the current directory at start.
void StartWorkspace(Workspace& workspace, const std::filesystem::path& currentDirectory);

// File > Open: a file that does not exist or cannot be read is logged as an error and leaves
// the current lattice, directories and settings as they were. Otherwise, when the file lies
// outside the working directory, the settings are written to the old working directory and
// read from the file's one, which becomes the working directory; the file is read and its last
// segment expanded (core/lattice_reader.h), and it is recorded as recently used. Lattice
// messages go to the main log. Returns whether the file was read.
bool OpenLatticeFile(Workspace& workspace, const std::string& name);

// File > Import: a MAD-X or elegant file (format from its extension) becomes the lattice, as
// Open makes a lattice file the lattice; its name is the file's with the extension .zan, so
// that Save writes ZAN's format beside it. The importer's messages go to the log (errors as
// errors). A file that cannot be imported leaves everything as it was; returns whether the
// lattice changed.
bool ImportLatticeIntoWorkspace(Workspace& workspace, const std::string& name);

// The text in lower case, as the lattice format has it, except the title comment
// "{com ... com}", which keeps the case it was read with.
std::string LowerCaseLatticeText(std::string_view text);

// Writes LowerCaseLatticeText(text) to the file `name` (temporary file + rename, so an
// existing file survives a failed write); false when it could not be written. Nothing else.
bool WriteLowerCaseFile(const std::string& name, std::string_view text);

// Writes a generated lattice text to the file `name`, converted to lower case (the reader
// upper-cases everything, so the file reads back the same). When the file cannot be written,
// logs "could not write " + name and returns false; an existing file is then left as it was.
// After a file in ZAN's own format the working directory becomes its directory, the settings
// are written there and the lattice file name is recorded as recently used. Logs what was
// written.
bool WriteLatticeText(Workspace& workspace, LatticeFormat format, const std::string& name, std::string_view text);

// Segment choice: expands the segment of that name (cut to the name length of the model) and
// returns whether the lattice is valid.
bool ChooseActiveSegment(Workspace& workspace, std::string_view segmentName);

// File > New: an empty lattice. The file name and the working directory stay, so a later
// Save writes to the file opened before.
void NewLattice(Workspace& workspace);

// File > Exit, before the window closes: writes the settings of the working directory, closes
// the diagnostics file and writes the recently used files to the path file of the home
// directory.
void ExitWorkspace(Workspace& workspace);

}  // namespace zan
