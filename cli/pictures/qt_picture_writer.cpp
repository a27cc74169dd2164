// The picture module (zan_pictures.so): SVG, PNG and PDF pictures through the Qt back end,
// without a screen. zan opens it only when one of these pictures is asked for.
#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <optional>

#include "cli/support/picture_module.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/recording_canvas.h"

namespace {

// Qt warns on stderr when XDG_RUNTIME_DIR is not set (batch nodes, containers, cron jobs) and
// then uses a directory of its own; a picture file needs no runtime directory, so that one
// message is dropped. Every other message is written as Qt's own handler writes it.
void DropRuntimeDirectoryWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Installs that handler while the module draws, and gives the process its handler back.
struct QuietRuntimeDirectory {
  QtMessageHandler previous = qInstallMessageHandler(DropRuntimeDirectoryWarning);
  ~QuietRuntimeDirectory() { qInstallMessageHandler(previous); }
  QuietRuntimeDirectory() = default;
  QuietRuntimeDirectory(const QuietRuntimeDirectory&) = delete;
  QuietRuntimeDirectory& operator=(const QuietRuntimeDirectory&) = delete;
};

// Vector pictures are drawn at 8 times the screen size, as the metafile, so that curves keep
// detail finer than a screen pixel when the picture is enlarged and printed lines keep the
// width of a screen pixel; a PNG is drawn at its own size.
constexpr int kVectorFactor = 8;

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* zan_picture_module_version() {
  return ZAN_PICTURE_MODULE_VERSION;
}

extern "C" __attribute__((visibility("default"))) bool zan_write_picture(
    const std::string& path, zan::cli::PictureFormat format, int width, int height,
    const zan::cli::PictureDrawing& draw, std::string& error) {
  using zan::cli::PictureFormat;
  // Fonts and paint engines need a GUI application. The command line has none: it makes
  // one for the picture, on the offscreen platform unless the environment names another.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char programName[] = "zan";
  char* argv[] = {programName, nullptr};
  const QuietRuntimeDirectory quiet;  // made first, so that it outlives the application
  std::optional<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) application.emplace(argc, argv);

  const int factor = format == PictureFormat::kPng ? 1 : kVectorFactor;
  zan::RecordingCanvas recording(zan::QtTextMeasure());
  draw(recording, factor);
  const zan::RecordedPicture picture{recording, width * factor, height * factor, factor};
  bool ok = false;
  switch (format) {
    case PictureFormat::kSvg:
      ok = zan::SaveSvg(picture, path);
      break;
    case PictureFormat::kPng:
      ok = zan::SavePng(picture, path);
      break;
    case PictureFormat::kPdf:
      ok = zan::SavePdf(picture, path);
      break;
    case PictureFormat::kWmf:
      ok = zan::SaveWmf(picture, path);
      break;
  }
  if (!ok) error = "could not write " + path;
  return ok;
}
