// The file types of File > Save as and the four exports, and the file names the main window
// and the command-line program propose for them.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/export_dialect.h"
#include "core/lattice_model.h"

namespace zan {

// What the save dialog of a format shows and proposes.
struct LatticeFileType {
  LatticeFormat format;
  std::string_view menuCaption;   // "Export to MAD-X..."; empty for the own format
  std::string_view nameSuffix;    // appended to the lattice name: "_madx"
  std::string_view extension;     // default extension, without the dot: "mad"
  std::string_view dialogFilter;  // "MADX lattice file (*.mad)|*.mad"
};

const LatticeFileType& FileTypeOf(LatticeFormat format);

// The file name proposed for saving or exporting the lattice: the lattice file's name (without
// directory) up to its first ".", the format's suffix and default extension, in the working
// directory. A lattice file ring.zan gives ring.zan, ring_tracy.lat, ring_ele.lat,
// ring_madx.mad and ring_bmad.bmad.
std::filesystem::path ProposedFileName(const LatticeModel& model, LatticeFormat format);

}  // namespace zan
