// File > Save, Save as and the four exports: the file types, the file names the main window
// and the command-line program propose, and the write itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/export_dialect.h"
#include "core/model/lattice_model.h"
#include "core/workspace.h"

namespace zan {

// What the save dialog of a format shows and proposes.
struct LatticeFileType {
  LatticeFormat format;
  std::string_view code;          // short name on command lines and in scripts: "madx"
  std::string_view nameSuffix;    // appended to the lattice name: "_madx"
  std::string_view extension;     // default extension, without the dot: "mad"
  std::string_view dialogFilter;  // "MADX lattice file (*.mad)|*.mad"
};

const LatticeFileType& FileTypeOf(LatticeFormat format);

// The format whose code is `code` ("zan", "tracy", "elegant", "madx", "bmad"), if any.
std::optional<LatticeFormat> LatticeFormatFromCode(std::string_view code);

// The file name proposed for saving or exporting the lattice: the lattice file's name (without
// directory) up to its first ".", the format's suffix and default extension, in the working
// directory. A lattice file ring.zan gives ring.zan, ring_tracy.lat, ring_ele.lat,
// ring_madx.mad and ring_bmad.bmad.
std::filesystem::path ProposedFileName(const LatticeModel& model, LatticeFormat format);

// `WriteLatticeFile` (mode, name): generates the format's text from the workspace's lattice,
// sending the export traces to the diagnostics file, and writes it lower-cased to `name`
// through WriteLatticeText (core/document.h): an existing file is replaced only by a complete
// new one, a failure is logged as "could not write " + name, a file of the own format moves the
// working directory. Returns whether the file was written.
bool WriteLatticeFile(Workspace& workspace, LatticeFormat format, const std::string& name);

}  // namespace zan
