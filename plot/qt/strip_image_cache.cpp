/*
 * Renders the magnet strip into a transparent image and copies that image onto the plot at each
 * call. Draw asks Matches whether the kept image still fits; if not, it renders again and stores
 * the values Matches compares next time.
 */
#include "plot/qt/strip_image_cache.h"

#include "plot/qt/qt_canvas.h"
#include "plot/qt/vector_registers.h"

namespace zan {
namespace {

// Corrector boxes centred on an end of the strip reach half their width beyond it.
constexpr int kOverhang = kStripCorrectorWidth;

}  // namespace

// The items are compared last, so a moved strip or a changed zoom is settled without walking the
// list.
bool StripImageCache::Matches(const OpticsPlotGeometry& g, const std::vector<StripItem>& items) const {
  const WorldMapping& m = g.curves;
  return !image_.isNull() && g.strip == strip_ && g.stripUnit == unit_ && g.stripMiddle == middle_ &&
         m.xmin == mapping_.xmin && m.sx == mapping_.sx && m.offsetX == mapping_.offsetX && items == items_;
}

void StripImageCache::Draw(QPainter& painter, const OpticsPlotGeometry& g, const std::vector<StripItem>& items) {
  const int margin = kOverhang * g.stripUnit;
  const QPoint corner(g.strip.left - margin, g.strip.top);
  if (!Matches(g, items)) {
    image_ = QImage(g.strip.right - g.strip.left + 2 * margin + 1, g.strip.bottom - g.strip.top + 1,
                    QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter imagePainter(&image_);
    imagePainter.setRenderHints(painter.renderHints());
    // The canvas keeps taking plot coordinates; the shift puts the corner, margin included, on
    // image pixel (0, 0).
    imagePainter.translate(-corner);
    QtCanvas canvas(imagePainter);
    DrawMagnetStrip(canvas, g, items);
    imagePainter.end();
    items_ = items;
    strip_ = g.strip;
    mapping_ = g.curves;
    unit_ = g.stripUnit;
    middle_ = g.stripMiddle;
    ++renders_;
  }
  painter.drawImage(corner, image_);
  ClearUpperVectorRegisters();
}

}  // namespace zan
