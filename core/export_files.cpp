/*
 * Keeps one table of lattice file types and builds proposed save names from it. FileTypeOf picks a
 * format's row, and ProposedFileName joins that row's suffix and extension to the model's lattice
 * name.
 */
#include "core/export_files.h"

#include <array>


namespace zan {
namespace {

constexpr std::string_view kLatFilter = "Tracy or Elegant lattice file (*.lat)|*.lat";

// The rows must stand in the numeric order of LatticeFormat, because FileTypeOf uses the enum
// value as an unchecked index.
constexpr std::array<LatticeFileType, kLatticeFormatCount> kFileTypes{{
    {LatticeFormat::kZan, "", "", "zan", "ZAN lattice file (*.zan)|*.zan"},
    {LatticeFormat::kTracy2, "Export to Tracy-2...", "_tracy", "lat", kLatFilter},
    {LatticeFormat::kElegant, "Export to elegant...", "_ele", "lat", kLatFilter},
    {LatticeFormat::kMadX, "Export to MAD-X...", "_madx", "mad", "MADX lattice file (*.mad)|*.mad"},
    {LatticeFormat::kBmad, "Export to BMAD...", "_bmad", "bmad",
     "BMAD lattice file (*.bmad)|*.bmad"},
}};

}  // namespace

const LatticeFileType& FileTypeOf(LatticeFormat format) {
  return kFileTypes[static_cast<size_t>(format)];
}

std::filesystem::path ProposedFileName(const LatticeModel& model, LatticeFormat format) {
  const LatticeFileType& type = FileTypeOf(format);
  std::string base = std::filesystem::path(model.latticeFileName).filename().string();
  // Cuts at the first dot, so ring.v2.zan exported to MAD-X becomes ring_madx.mad; a name without
  // a dot is kept whole.
  base = base.substr(0, base.find('.'));
  base.append(type.nameSuffix).append(".").append(type.extension);
  return std::filesystem::path(model.workingDirectory) / base;
}

}  // namespace zan
