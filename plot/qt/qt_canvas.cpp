#include "plot/qt/qt_canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPaintEngine>
#include <QPolygon>
#include <QString>

#include "plot/qt/vector_registers.h"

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

// The points of a polyline in a row on one pixel column: the column and the rows they span.
struct ColumnRun {
  int x = 0;
  int low = 0;
  int high = 0;
};

// Whether a line from row ya of run a to row yb of run b on the next column sets only pixels
// the fills of both runs set: such a line stays on the two columns, within a pixel of the rows
// between its ends.
bool StepInsideFills(const ColumnRun& a, const ColumnRun& b, int ya, int yb) {
  const int low = std::min(ya, yb) - 1;
  const int high = std::max(ya, yb) + 1;
  return b.x == a.x + 1 && a.low <= low && high <= a.high && b.low <= low && high <= b.high;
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
  ClearUpperVectorRegisters();  // after the caller's fill of the image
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

// Each drawing call hands the thread back with the vector registers cleared (see
// vector_registers.h): the plot code between the calls, and the calculation after the
// drawing, run at full speed.
void QtCanvas::DrawLine(Point from, Point to) {
  Painter().drawLine(from.x, from.y, to.x, to.y);
  ClearUpperVectorRegisters();
}

void QtCanvas::DrawPolyline(std::span<const Point> points) {
  QPainter& painter = Painter();
  if (FillsVerticalRuns(painter)) {
    DrawPolylineFillingVerticalRuns(painter, points);
  } else {
    painter.drawPolyline(ToQPolygon(points));
  }
  ClearUpperVectorRegisters();
}

// Only where a filled one-pixel column covers exactly the pixels of the line: an image, no
// scaling or rotation, a solid opaque cosmetic pen one pixel wide, no antialiasing.
bool QtCanvas::FillsVerticalRuns(const QPainter& painter) const {
  const QPaintEngine* engine = painter.paintEngine();
  return engine && engine->type() == QPaintEngine::Raster && painter.transform().type() <= QTransform::TxTranslate &&
         !painter.testRenderHint(QPainter::Antialiasing) &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver && pen_.style == PenStyle::kSolid &&
         pen_.width * penScale_ <= 1.0;
}

// A curve thinned to a few points per pixel column is mostly vertical runs, hundreds of pixels
// long on a whole ring; Qt draws a line one span per pixel, a rectangle one memory fill per
// row, several times faster. The consecutive points on one column become one filled column
// from their lowest to their highest pixel (both ends included, as the line has them); the
// sloped pieces between the columns are drawn as lines, except a step to the next column
// that stays inside both columns' fills. Qt's polyline may reach one pixel further at a joint
// between a vertical and a sloped piece; otherwise the pixels are those of the polyline.
void QtCanvas::DrawPolylineFillingVerticalRuns(QPainter& painter, std::span<const Point> points) {
  const QColor colour = ToQColor(pen_.colour);
  QPolygon sloped;      // the sloped piece being collected
  QList<QLine> steps;   // sloped pieces of one segment, drawn together at the end
  ColumnRun previous;   // the filled run where the sloped piece starts, if any
  bool fromFill = false;
  auto endSloped = [&](const ColumnRun* next) {
    const bool covered = sloped.size() == 2 && fromFill && next &&
                         StepInsideFills(previous, *next, sloped[0].y(), sloped[1].y());
    if (sloped.size() == 2 && !covered) {
      steps.append(QLine(sloped[0], sloped[1]));
    } else if (sloped.size() > 2) {
      painter.drawPolyline(sloped);
    }
    sloped.clear();
  };
  size_t i = 0;
  while (i < points.size()) {
    ColumnRun run{points[i].x, points[i].y, points[i].y};
    size_t end = i;
    for (; end + 1 < points.size() && points[end + 1].x == run.x; ++end) {
      run.low = std::min(run.low, points[end + 1].y);
      run.high = std::max(run.high, points[end + 1].y);
    }
    if (end > i) {
      // A vertical run: the sloped piece before it ends at its first point.
      sloped.append(QPoint(points[i].x, points[i].y));
      endSloped(&run);
      painter.fillRect(QRect(run.x, run.low, 1, run.high - run.low + 1), colour);
      previous = run;
      fromFill = true;
    } else if (sloped.isEmpty()) {
      fromFill = false;
    }
    sloped.append(QPoint(points[end].x, points[end].y));
    i = end + 1;
  }
  endSloped(nullptr);
  if (!steps.isEmpty()) painter.drawLines(steps);
}

void QtCanvas::DrawPolygon(std::span<const Point> points) {
  Painter().drawPolygon(ToQPolygon(points));
  ClearUpperVectorRegisters();
}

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
  ClearUpperVectorRegisters();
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
  ClearUpperVectorRegisters();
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
  ClearUpperVectorRegisters();
}

ImageCanvas::ImageCanvas(QSize size, int pixelsPerInch) : QtCanvas(pixelsPerInch) { Resize(size); }

ImageCanvas::~ImageCanvas() {
  if (imagePainter_.isActive()) imagePainter_.end();
}

void ImageCanvas::Resize(QSize size) {
  if (imagePainter_.isActive()) imagePainter_.end();
  image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::white);
  ClearUpperVectorRegisters();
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
