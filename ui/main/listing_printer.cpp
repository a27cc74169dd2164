/*
 * Draws the laid-out pieces of text one by one, scaling their millimetre positions to device
 * pixels and starting a new page when the page number changes.
 */
#include "ui/main/listing_printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "core/expansion/listing_form.h"
#include "ui/common/qt_text.h"

namespace zan {

bool PrintListing(QPrinter& printer, const std::vector<std::string>& lines, const std::string& fileName) {
  printer.setFullPage(true);  // positions count from the paper's edge
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double pixelsPerMm = printer.resolution() / 25.4;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  // Adding 0.5 makes the cast round to the nearest pixel: 33.6 becomes 34, not 33.
  font.setPixelSize(static_cast<int>(kListingFontHeightMm * pixelsPerMm + 0.5));

  int page = 1;
  for (const PrintedText& text : ListingPrintout(lines, fileName)) {
    if (text.page != page) {
      printer.newPage();
      page = text.page;
    }
    font.setBold(text.bold);
    painter.setFont(font);
    // drawText expects the baseline, so the ascent is added to make yMm the top of the text.
    const double ascent = QFontMetricsF(font, &printer).ascent();
    painter.drawText(QPointF(text.xMm * pixelsPerMm, text.yMm * pixelsPerMm + ascent), ToQt(text.text));
  }
  return painter.end();
}

}  // namespace zan
