// The picture module: a shared library holding the Qt-backed SVG, PNG and PDF writers, opened
// only when such a picture is asked for, so that zan itself links no Qt and starts in
// milliseconds. The drawing stays in zan (the plot code over the canvas); the module gives
// the canvas its Qt text metrics and writes the recorded drawing, so that a picture file looks
// exactly as the window shows it.
#pragma once

#include <string>
#include <vector>

#include "cli/support/picture_file.h"

namespace zan::cli {

// Draws the picture through the module's recording canvas and writes it; the one function
// the module exports (as "zan_write_picture"). Module and program come from one build.
using ModulePictureWriter = bool(const std::string& path, PictureFormat format, int width, int height,
                                 const PictureDrawing& draw, std::string& error);

// The file name of the module and the version it must report ("zan_picture_module_version"),
// so that a module of another ZAN build is refused rather than called.
inline constexpr const char* kPictureModuleFileName = "zan_pictures.so";
inline constexpr const char* kPictureModuleEntry = "zan_write_picture";
inline constexpr const char* kPictureModuleVersionEntry = "zan_picture_module_version";

// The module's writer, looked for as core/modules/loadable_module.h says (the environment
// variable ZAN_PICTURE_MODULE names the file) and loaded on first use.
// Nothing, with `error` set to a message for the user, when the module is missing, cannot
// be loaded or belongs to another build.
ModulePictureWriter* LoadPictureWriter(std::string& error);

}  // namespace zan::cli
