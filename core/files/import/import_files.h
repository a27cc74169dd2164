// Importing a MAD-X or elegant lattice file as ZAN's lattice: the format from the extension or
// the caller, the reader, the builder; shared by `zan import`, File > Import and zan.read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/import/imported_lattice.h"
#include "core/model/lattice_model.h"

namespace zan::import {

enum class ImportFormat { kMadX, kElegant };

// "madx" or "elegant".
std::optional<ImportFormat> ImportFormatFromCode(std::string_view code);
// From the extension: .madx .seq .seqx .mad (MAD-X), .lte (elegant); case is ignored.
std::optional<ImportFormat> GuessImportFormat(const std::filesystem::path& path);

struct ImportOptions {
  std::optional<ImportFormat> format;  // nothing: guessed from the extension
  std::string line;                    // the line or sequence to use; empty: USE, else the last
  std::optional<double> energy;        // [GeV], overrides the file's BEAM
};

struct ImportResult {
  bool ok = false;
  std::vector<ImportMessage> messages;
};

// Reads the file into `model` (reset; its lattice file name becomes the path with the
// extension .zan, its working directory the file's directory, so that Save writes ZAN's format
// beside it). On failure the model is reset and the messages say why.
ImportResult ImportLatticeFile(const std::filesystem::path& path, const ImportOptions& options, LatticeModel& model);

// The same for a text in memory (fuzzing, tests); CALL and #include are relative to `path`.
ImportResult ImportLatticeText(std::string_view text, const std::filesystem::path& path, ImportFormat format,
                               const ImportOptions& options, LatticeModel& model);

}  // namespace zan::import
