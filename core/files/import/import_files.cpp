/*
 * Takes a lattice from a path or a text to a filled model. ImportLatticeFile settles the format
 * and loads the text, then hands over to ImportLatticeText, which runs the matching reader into an
 * intermediate lattice and builds the model from it. Messages from these steps are returned in the
 * result.
 */
#include "core/files/import/import_files.h"

#include <cctype>

#include "core/files/import/elegant_reader.h"
#include "core/files/import/import_builder.h"
#include "core/files/import/madx_reader.h"
#include "core/files/side_files.h"
#include "core/settings/paths.h"

namespace zan::import {

std::optional<ImportFormat> ImportFormatFromCode(std::string_view code) {
  if (code == "madx") return ImportFormat::kMadX;
  if (code == "elegant") return ImportFormat::kElegant;
  return std::nullopt;
}

std::optional<ImportFormat> GuessImportFormat(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The cast matters because tolower is undefined for negative char values, which non-ASCII bytes
  // can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".madx" || extension == ".seq" || extension == ".seqx" || extension == ".mad") {
    return ImportFormat::kMadX;
  }
  if (extension == ".lte") return ImportFormat::kElegant;
  return std::nullopt;
}

ImportResult ImportLatticeText(std::string_view text, const std::filesystem::path& path, ImportFormat format,
                               const ImportOptions& options, LatticeModel& model) {
  ImportedLattice source;
  if (format == ImportFormat::kMadX) {
    ReadMadx(text, path, source);
  } else {
    ReadElegant(text, path, source);
  }
  ImportResult result;
  // The builder runs only if the reader reported no failure, so it does not work on a half-read
  // source.
  result.ok = !source.Failed() && BuildModel(source, {options.line, options.energy}, model);
  // Moved out only after BuildModel, which works on the same source.
  result.messages = std::move(source.messages);
  if (!result.ok) {
    // Discards whatever the builder had already added before it failed.
    ResetLattice(model);
    return result;
  }
  std::filesystem::path zanName = path;
  zanName.replace_extension(".zan");
  model.latticeFileName = zanName.string();
  model.workingDirectory = DirectoryText(DirectoryOf(path));
  return result;
}

ImportResult ImportLatticeFile(const std::filesystem::path& path, const ImportOptions& options, LatticeModel& model) {
  ImportResult result;
  // A format given by the caller wins over the extension.
  const std::optional<ImportFormat> format = options.format ? options.format : GuessImportFormat(path);
  if (!format) {
    result.messages.push_back({{path.filename().string(), 0},
                               "cannot tell the format from the extension: give madx or elegant", true});
    return result;
  }
  const FileText file = ReadTextFile(path);
  if (file.status != FileStatus::kOk) {
    result.messages.push_back({{path.string(), 0}, file.status == FileStatus::kMissing ? "no such file" : "cannot read the file", true});
    return result;
  }
  return ImportLatticeText(file.text, path, *format, options, model);
}

}  // namespace zan::import
