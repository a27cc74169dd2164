// The picture back end of a build without Qt: only ZAN's own metafile is written.
#include "cli/support/picture_file.h"

namespace zan::cli {

bool QtPicturesAvailable() { return false; }

bool WriteQtPicture(const std::string& path, PictureFormat format, int /*width*/, int /*height*/,
                    const PictureDrawing& /*draw*/, std::string& error) {
  error = "cannot write " + path + ": " + PictureFormatName(format) + " needs the Qt build of zan";
  return false;
}

}  // namespace zan::cli
