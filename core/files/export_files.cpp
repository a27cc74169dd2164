/*
 * Connects each lattice format with its file type, proposes file names and writes the lattice. A
 * format value selects a row of a fixed table, whose suffix and extension complete the proposed
 * name. Writing first generates the whole text in memory and then hands it to WriteLatticeText.
 */
#include "core/files/export_files.h"

#include <array>

#include "core/files/document.h"
#include "core/files/lattice_writer.h"

namespace zan {
namespace {

constexpr std::string_view kLatFilter = "Tracy or Elegant lattice file (*.lat)|*.lat";

// FileTypeOf indexes by the LatticeFormat value, so rows keep the enum's order. Tracy-2 and
// elegant share the extension "lat"; their suffixes keep the proposed names apart.
constexpr std::array<LatticeFileType, kLatticeFormatCount> kFileTypes{{
    {LatticeFormat::kZan, "zan", "", "zan", "ZAN lattice file (*.zan)|*.zan"},
    {LatticeFormat::kTracy2, "tracy", "_tracy", "lat", kLatFilter},
    {LatticeFormat::kElegant, "elegant", "_ele", "lat", kLatFilter},
    {LatticeFormat::kMadX, "madx", "_madx", "mad", "MADX lattice file (*.mad)|*.mad"},
    {LatticeFormat::kBmad, "bmad", "_bmad", "bmad", "BMAD lattice file (*.bmad)|*.bmad"},
}};

}  // namespace

const LatticeFileType& FileTypeOf(LatticeFormat format) {
  return kFileTypes[static_cast<size_t>(format)];
}

std::optional<LatticeFormat> LatticeFormatFromCode(std::string_view code) {
  for (const LatticeFileType& type : kFileTypes) {
    // The match is exact and case-sensitive: "MADX" finds nothing.
    if (type.code == code) return type.format;
  }
  return std::nullopt;
}

std::filesystem::path ProposedFileName(const LatticeModel& model, LatticeFormat format) {
  const LatticeFileType& type = FileTypeOf(format);
  std::string name = FileNameStem(model.latticeFileName);
  name.append(type.nameSuffix).append(".").append(type.extension);
  return std::filesystem::path(model.workingDirectory) / name;
}

bool WriteLatticeFile(Workspace& workspace, LatticeFormat format, const std::string& name) {
  const LineSink trace = [&workspace](std::string_view line) { workspace.diag.WriteLine(line); };
  const std::string text = GenerateLatticeText(workspace.lattice, format, trace);
  return WriteLatticeText(workspace, format, name, text);
}

}  // namespace zan
