#include "core/files/export_files.h"

#include <array>

#include "core/files/document.h"
#include "core/files/lattice_writer.h"

namespace zan {
namespace {

constexpr std::string_view kLatFilter = "Tracy or Elegant lattice file (*.lat)|*.lat";

constexpr std::array<LatticeFileType, kLatticeFormatCount> kFileTypes{{
    {LatticeFormat::kZan, "", "zan", "ZAN lattice file (*.zan)|*.zan"},
    {LatticeFormat::kTracy2, "_tracy", "lat", kLatFilter},
    {LatticeFormat::kElegant, "_ele", "lat", kLatFilter},
    {LatticeFormat::kMadX, "_madx", "mad", "MADX lattice file (*.mad)|*.mad"},
    {LatticeFormat::kBmad, "_bmad", "bmad", "BMAD lattice file (*.bmad)|*.bmad"},
}};

}  // namespace

const LatticeFileType& FileTypeOf(LatticeFormat format) {
  return kFileTypes[static_cast<size_t>(format)];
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
