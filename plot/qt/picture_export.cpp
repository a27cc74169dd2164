/*
 * Turns a recorded picture into files or a printed page by replaying its recording on a canvas
 * made for each output. SVG and PNG are built whole in memory and then go through WriteBytes,
 * whereas the metafile canvas saves itself and Qt's printer writes the PDF. ReplayFitted scales
 * the picture for PNG, PDF and paper; the metafile and the SVG keep the recording's own
 * coordinates and carry the factor in their resolution.
 */
#include "plot/qt/picture_export.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/files/atomic_file.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/wmf_canvas.h"

namespace zan {
namespace {

constexpr int kScreenPixelsPerInch = 96;

// Replays the picture scaled and centred into `target` (device pixels), keeping its aspect.
bool ReplayFitted(const RecordedPicture& picture, QPainter& painter, QRectF target) {
  if (!painter.isActive() || picture.width <= 0 || picture.height <= 0) return false;
  const double scale = std::min(target.width() / picture.width, target.height() / picture.height);
  // The shift comes before the scale so that it counts in target pixels: an 800 × 400 picture in a
  // 1600 × 1000 target gets scale 2 and moves down by 100.
  painter.translate(target.left() + 0.5 * (target.width() - scale * picture.width),
                    target.top() + 0.5 * (target.height() - scale * picture.height));
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QtCanvas canvas(painter, kScreenPixelsPerInch);
  // Pens are cosmetic and ignore the painter's scale, so the canvas needs it separately for lines
  // to keep their relative width.
  canvas.SetPenScale(scale);
  picture.recording.Replay(canvas);
  return true;
}

// Writes what Qt made in memory to the file. The file name stays bytes as the system gives
// them (a name that is not UTF-8 cannot pass through a QString), and a reader never sees a
// half-written picture.
bool WriteBytes(const QByteArray& bytes, const std::string& path) {
  return !bytes.isEmpty() &&
         WriteFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

bool SaveWmf(const RecordedPicture& picture, const std::string& path) {
  WmfCanvas wmf(picture.width, picture.height, kScreenPixelsPerInch * std::max(1, picture.factor));
  picture.recording.Replay(wmf);
  return wmf.Save(path);
}

bool SaveSvg(const RecordedPicture& picture, const std::string& path) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(picture.width, picture.height));
  generator.setViewBox(QRect(0, 0, picture.width, picture.height));
  // At factor 4 a width of 3200 with 384 units per inch gives 8.33 inches, the same as 800 screen
  // pixels at 96.
  generator.setResolution(kScreenPixelsPerInch * std::max(1, picture.factor));
  QPainter painter;
  if (!painter.begin(&generator)) return false;
  QtCanvas canvas(painter, kScreenPixelsPerInch);
  picture.recording.Replay(canvas);
  // Ending the painter completes the SVG document, so the buffer is read only afterwards.
  painter.end();
  return WriteBytes(buffer.data(), path);
}

bool SavePng(const RecordedPicture& picture, const std::string& path, int minimumWidth) {
  const int factor = std::max(1, picture.factor);
  const double screenWidth = std::max(1, picture.width / factor);
  // For width 3200 and factor 4 the screen width is 800: a minimum of 1600 gives scale 2 / 4 = 0.5
  // and an image 1600 wide, a minimum of 0 gives 0.25 and 800.
  const double scale = std::max(1.0, minimumWidth / screenWidth) / factor;
  QImage image(std::max(1, static_cast<int>(std::lround(picture.width * scale))),
               std::max(1, static_cast<int>(std::lround(picture.height * scale))), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ReplayFitted(picture, painter, QRectF(0, 0, image.width(), image.height()));
  painter.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "PNG") && WriteBytes(buffer.data(), path);
}

bool SavePdf(const RecordedPicture& picture, const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  return PrintPicture(picture, printer) && std::filesystem::exists(path);
}

bool PrintPicture(const RecordedPicture& picture, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The painter's origin is the top-left corner of the page's printable area.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const bool ok = ReplayFitted(picture, painter, QRectF(0, 0, page.width(), page.height()));
  // end() stands first so that the painter is closed even when nothing was replayed.
  return painter.end() && ok;
}

ExportResult ExportMetafileSet(const RecordedPicture& picture, const std::string& wmfPath) {
  ExportResult result;
  auto note = [&result](bool ok, const std::string& path) {
    (ok ? result.written : result.failed).push_back(path);
  };
  // Each format is tried whatever happened to the one before, so the two lists together hold all
  // three paths.
  note(SaveWmf(picture, wmfPath), wmfPath);
  const std::filesystem::path base(wmfPath);
  const std::string svg = std::filesystem::path(base).replace_extension(".svg").string();
  const std::string png = std::filesystem::path(base).replace_extension(".png").string();
  note(SaveSvg(picture, svg), svg);
  note(SavePng(picture, png, kPrintPngWidth), png);
  return result;
}

}  // namespace zan
