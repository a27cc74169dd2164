// Picture files written by the command line without a screen: ZAN's own Windows metafile
// always; SVG, PNG and PDF through the picture module (Qt), loaded when one is asked for.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plot/base/canvas.h"

namespace zan::cli {

enum class PictureFormat { kWmf, kSvg, kPng, kPdf };

// The format named by the file's extension (case ignored), if it is one of the four.
std::optional<PictureFormat> PictureFormatOfPath(const std::string& path);

// "WMF", "SVG", "PNG" or "PDF".
std::string PictureFormatName(PictureFormat format);

// Why zan cannot write the format, or nothing when it can (the metafile always; the others
// when the picture module loads).
std::optional<std::string> PictureFormatRefusal(PictureFormat format);

// Draws a picture of width × height screen pixels onto the canvas, at `factor` times that
// size (the factor the writer chooses for the format's resolution).
using PictureDrawing = std::function<void(Canvas& canvas, int factor)>;

// Draws the picture and writes it to `path`. Returns false, with `error` set, when the
// format is not available or the file cannot be written.
bool WritePicture(const std::string& path, PictureFormat format, int width, int height,
                  const PictureDrawing& draw, std::string& error);

}  // namespace zan::cli
