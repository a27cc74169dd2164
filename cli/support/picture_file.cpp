/*
 * Picks a picture's format from its file name and writes it by one of two routes: a metafile is
 * drawn here, enlarged, and written atomically, while the other formats go to the writer function
 * of the picture module. The refusal check and the write both ask LoadPictureWriter and word a
 * failure through ModuleRefusal.
 */
#include "cli/support/picture_file.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/files/atomic_file.h"
#include "cli/support/picture_module.h"
#include "core/text/format.h"
#include "plot/base/wmf_canvas.h"

namespace zan::cli {
namespace {

// The metafile is drawn at up to 8 times the screen size, as the plot windows export it,
// but never beyond the 16-bit coordinates of the format.
constexpr int kMetafileFactor = 8;
constexpr int kMetafileMaxCoordinate = 32767;
constexpr int kScreenPixelsPerInch = 96;

bool WriteMetafile(const std::string& path, int width, int height, const PictureDrawing& draw,
                   std::string& error) {
  // The largest whole factor that keeps the longer side within the limit: 1000 x 800 gives 32, cut
  // to 8; 6000 x 4000 gives 5, so 30000 x 20000. The 1 in the maximum prevents a division by zero
  // for an empty picture.
  const int factor = std::clamp(kMetafileMaxCoordinate / std::max({width, height, 1}), 1, kMetafileFactor);
  // The resolution grows with the factor, so the printed size stays the same: 960 pixels at 96 per
  // inch and 7680 at 768 both make 10 inches.
  WmfCanvas wmf(width * factor, height * factor, kScreenPixelsPerInch * factor);
  draw(wmf, factor);
  const std::vector<std::uint8_t> bytes = wmf.Bytes();
  if (!WriteFileAtomically(path,
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    error = "could not write " + path;
    return false;
  }
  return true;
}

// The message of a picture that needs the module when the module cannot be had.
std::string ModuleRefusal(PictureFormat format, const std::string& why) {
  return "cannot write " + PictureFormatName(format) + " pictures: " + why + "; .wmf pictures need no module";
}

}  // namespace

std::optional<PictureFormat> PictureFormatOfPath(const std::string& path) {
  // Only the last extension counts: a.svg.png is a PNG, and a name without one matches nothing.
  const std::string extension = ToUpper(std::filesystem::path(path).extension().string());
  if (extension == ".WMF") return PictureFormat::kWmf;
  if (extension == ".SVG") return PictureFormat::kSvg;
  if (extension == ".PNG") return PictureFormat::kPng;
  if (extension == ".PDF") return PictureFormat::kPdf;
  return std::nullopt;
}

std::string PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kWmf:
      return "WMF";
    case PictureFormat::kSvg:
      return "SVG";
    case PictureFormat::kPng:
      return "PNG";
    case PictureFormat::kPdf:
      return "PDF";
  }
  return "?";
}

std::optional<std::string> PictureFormatRefusal(PictureFormat format) {
  if (format == PictureFormat::kWmf) return std::nullopt;
  std::string why;
  if (LoadPictureWriter(why) != nullptr) return std::nullopt;
  return ModuleRefusal(format, why);
}

bool WritePicture(const std::string& path, PictureFormat format, int width, int height,
                  const PictureDrawing& draw, std::string& error) {
  if (format == PictureFormat::kWmf) return WriteMetafile(path, width, height, draw, error);
  std::string why;
  ModulePictureWriter* writer = LoadPictureWriter(why);
  if (writer == nullptr) {
    error = ModuleRefusal(format, why);
    return false;
  }
  return writer(path, format, width, height, draw, error);
}

}  // namespace zan::cli
