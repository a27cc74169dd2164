// SVG, PNG and PDF pictures through the Qt back end, without a screen.
#include <QGuiApplication>
#include <optional>

#include "cli/support/picture_file.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/recording_canvas.h"

namespace zan::cli {
namespace {

// Vector pictures are drawn at 8 times the screen size, as the metafile, so that curves keep
// detail finer than a screen pixel when the picture is enlarged and printed lines keep the
// width of a screen pixel; a PNG is drawn at its own size.
constexpr int kVectorFactor = 8;

}  // namespace

bool QtPicturesAvailable() { return true; }

bool WriteQtPicture(const std::string& path, PictureFormat format, int width, int height,
                    const PictureDrawing& draw, std::string& error) {
  // Fonts and paint engines need a GUI application. The command line has none: it makes
  // one for the picture, on the offscreen platform unless the environment names another.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char programName[] = "zan";
  char* argv[] = {programName, nullptr};
  std::optional<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) application.emplace(argc, argv);

  const int factor = format == PictureFormat::kPng ? 1 : kVectorFactor;
  RecordingCanvas recording(QtTextMeasure());
  draw(recording, factor);
  const RecordedPicture picture{recording, width * factor, height * factor, factor};
  bool ok = false;
  switch (format) {
    case PictureFormat::kSvg:
      ok = SaveSvg(picture, path);
      break;
    case PictureFormat::kPng:
      ok = SavePng(picture, path);
      break;
    case PictureFormat::kPdf:
      ok = SavePdf(picture, path);
      break;
    case PictureFormat::kWmf:
      ok = SaveWmf(picture, path);
      break;
  }
  if (!ok) error = "could not write " + path;
  return ok;
}

}  // namespace zan::cli
