#include "plot/qt/qt_canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPaintEngine>
#include <QPolygon>
#include <QString>

namespace zan {
namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

Qt::PenStyle ToQtPenStyle(PenStyle style) {
  switch (style) {
    case PenStyle::kSolid: return Qt::SolidLine;
    case PenStyle::kDash: return Qt::DashLine;
    case PenStyle::kDot: return Qt::DotLine;
    case PenStyle::kDashDot: return Qt::DashDotLine;
    case PenStyle::kDashDotDot: return Qt::DashDotDotLine;
    case PenStyle::kClear: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

QPolygon ToQPolygon(std::span<const Point> points) {
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const Point& p : points) polygon.append(QPoint(p.x, p.y));
  return polygon;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QFont ToQFont(const Font& font, int pixelsPerInch) {
  QFont q(QString::fromStdString(font.name));
  q.setStyleHint(QFont::TypeWriter);  // Courier New, or the nearest monospace font
  q.setPixelSize(FontPixelHeight(font.pointSize, pixelsPerInch));
  q.setWeight(font.bold ? QFont::Bold : QFont::Normal);
  return q;
}

TextMeasure QtTextMeasure(int pixelsPerInch) {
  return [pixelsPerInch](const Font& font, std::string_view text) {
    const QFontMetrics metrics(ToQFont(font, pixelsPerInch));
    return TextExtent{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
  };
}

QtCanvas::QtCanvas(QPainter& painter, int pixelsPerInch)
    : painter_(&painter), pixelsPerInch_(pixelsPerInch), qfont_(ToQFont(font_, pixelsPerInch)) {
  ApplyState(painter);
}

QtCanvas::QtCanvas(int pixelsPerInch)
    : pixelsPerInch_(pixelsPerInch), qfont_(ToQFont(font_, pixelsPerInch)) {}

void QtCanvas::ApplyState(QPainter& painter) const {
  QPen pen(ToQColor(pen_.colour), std::max(1.0, pen_.width * penScale_), ToQtPenStyle(pen_.style));
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(brush_.style == BrushStyle::kSolid ? QBrush(ToQColor(brush_.colour)) : QBrush(Qt::NoBrush));
  painter.setFont(qfont_);
}

void QtCanvas::SetPenScale(double scale) {
  penScale_ = scale;
  ApplyState(Painter());
}

void QtCanvas::SetPen(const Pen& pen) {
  pen_ = pen;
  ApplyState(Painter());
}

void QtCanvas::SetBrush(const Brush& brush) {
  brush_ = brush;
  ApplyState(Painter());
}

void QtCanvas::SetFont(const Font& font) {
  font_ = font;
  qfont_ = ToQFont(font, pixelsPerInch_);
  ApplyState(Painter());
}

void QtCanvas::DrawLine(Point from, Point to) { Painter().drawLine(from.x, from.y, to.x, to.y); }

void QtCanvas::DrawPolyline(std::span<const Point> points) { Painter().drawPolyline(ToQPolygon(points)); }

void QtCanvas::DrawPolygon(std::span<const Point> points) { Painter().drawPolygon(ToQPolygon(points)); }

// Covers [left, right) × [top, bottom): a one-pixel outline is drawn on the first and last
// pixel rows and columns, a fill alone covers the whole box.
void QtCanvas::DrawBox(Rect r, bool ellipse) {
  const bool outlined = pen_.style != PenStyle::kClear;
  const QRect box(r.left, r.top, r.right - r.left - (outlined ? 1 : 0), r.bottom - r.top - (outlined ? 1 : 0));
  if (ellipse) {
    Painter().drawEllipse(box);
  } else {
    Painter().drawRect(box);
  }
}

void QtCanvas::DrawRectangle(Rect rect) { DrawBox(rect, false); }
void QtCanvas::DrawEllipse(Rect rect) { DrawBox(rect, true); }

void QtCanvas::DrawText(Point topLeft, std::string_view utf8Text) {
  QPainter& painter = Painter();
  const QString text = ToQString(utf8Text);
  const QFontMetrics metrics(qfont_);
  painter.save();
  painter.translate(topLeft.x, topLeft.y);
  painter.rotate(-font_.angleTenths / 10.0);  // counter-clockwise on the screen
  if (brush_.style == BrushStyle::kSolid) {
    painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(text), metrics.height()), ToQColor(brush_.colour));
  }
  painter.setPen(ToQColor(font_.colour));
  painter.drawText(0, metrics.ascent(), text);
  painter.restore();
}

TextExtent QtCanvas::MeasureText(std::string_view utf8Text) {
  const QFontMetrics metrics(qfont_);
  return TextExtent{metrics.horizontalAdvance(ToQString(utf8Text)), metrics.height()};
}

bool QtCanvas::SupportsXor() const {
  const QPaintEngine* engine = painter_ ? painter_->paintEngine() : nullptr;
  return engine && engine->type() == QPaintEngine::Raster;
}

void QtCanvas::DrawXorRectangle(Rect r) {
  QPainter& painter = Painter();
  if (painter.paintEngine()->type() != QPaintEngine::Raster) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  QPen pen(Qt::black, 1, Qt::DashLine);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
  painter.restore();
}

ImageCanvas::ImageCanvas(QSize size, int pixelsPerInch) : QtCanvas(pixelsPerInch) { Resize(size); }

ImageCanvas::~ImageCanvas() {
  if (imagePainter_.isActive()) imagePainter_.end();
}

void ImageCanvas::Resize(QSize size) {
  if (imagePainter_.isActive()) imagePainter_.end();
  image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::white);
}

const QImage& ImageCanvas::Image() {
  if (imagePainter_.isActive()) imagePainter_.end();
  return image_;
}

QPainter& ImageCanvas::Painter() {
  if (!imagePainter_.isActive()) {
    imagePainter_.begin(&image_);
    ApplyState(imagePainter_);
    if (onDraw_) onDraw_();
  }
  return imagePainter_;
}

}  // namespace zan
