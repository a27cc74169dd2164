// Writes a recorded picture to files and printers: ZAN's own Windows metafile, SVG, PNG,
// PDF and a printer page. A metafile export always writes the .svg and .png beside the .wmf.
#pragma once

#include <string>
#include <vector>

#include "plot/base/recording_canvas.h"

class QPrinter;

namespace zan {

// A recorded picture of width × height canvas pixels, drawn at `factor` times the screen
// size (the metafile resolution factor; 1 for a picture of screen size).
struct RecordedPicture {
  const RecordingCanvas& recording;
  int width = 0;
  int height = 0;
  int factor = 1;
};

// The metafile, at factor × 96 units per inch so that it prints at the size of the screen.
bool SaveWmf(const RecordedPicture& picture, const std::string& path);
// A vector picture in the recording's own coordinates.
bool SaveSvg(const RecordedPicture& picture, const std::string& path);
// A PNG for print: a journal column at 300 dpi is about this many pixels wide.
inline constexpr int kPrintPngWidth = 1600;

// An antialiased image at the screen size (the recording scaled down by its factor), or
// enlarged to at least `minimumWidth` pixels; lines and text are scaled with the picture, so
// that they keep their weight relative to it.
bool SavePng(const RecordedPicture& picture, const std::string& path, int minimumWidth = 0);
// One PDF page holding the picture, scaled to fit.
bool SavePdf(const RecordedPicture& picture, const std::string& path);
// Draws the picture on the printer's page, scaled to fit; false when the printer fails.
bool PrintPicture(const RecordedPicture& picture, QPrinter& printer);

// Result of a metafile export: the files written and those that could not be.
struct ExportResult {
  std::vector<std::string> written;
  std::vector<std::string> failed;
  bool ok() const { return failed.empty(); }
};

// Writes `wmfPath` and, beside it, the same picture as .svg and a .png of print width.
ExportResult ExportMetafileSet(const RecordedPicture& picture, const std::string& wmfPath);

}  // namespace zan
