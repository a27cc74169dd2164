// The Qt back end of the plot canvas: draws with a QPainter on any paint device (a widget's
// backing image, a PNG image, an SVG generator, a PDF writer or a printer).
// Pens are cosmetic: a pen of width w is w × pen scale device pixels wide (at least one)
// whatever else the painter's transformation does. A picture recorded at a multiple of the
// screen size (pens as wide as that multiple) is replayed with the pen scale of the replay,
// so that its lines shrink or grow with it and keep their width relative to the picture.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <functional>

#include "plot/base/canvas.h"
#include "plot/base/recording_canvas.h"

namespace zan {

class QtCanvas : public Canvas {
 public:
  // Draws with `painter`, which must stay active while the canvas is used.
  explicit QtCanvas(QPainter& painter, int pixelsPerInch = 96);

  void SetPen(const Pen& pen) override;
  void SetBrush(const Brush& brush) override;
  void SetFont(const Font& font) override;
  void DrawLine(Point from, Point to) override;
  void DrawPolyline(std::span<const Point> points) override;
  void DrawPolygon(std::span<const Point> points) override;
  void DrawRectangle(Rect rect) override;
  void DrawEllipse(Rect rect) override;
  void DrawText(Point topLeft, std::string_view utf8Text) override;
  TextExtent MeasureText(std::string_view utf8Text) override;
  // Not-xor drawing needs the raster engine (images), not vector or printer devices.
  bool SupportsXor() const override;
  void DrawXorRectangle(Rect rect) override;
  int PixelsPerInch() const override { return pixelsPerInch_; }
  // Device pixels per pen width unit (1 on screen; the replay scale of a recorded picture).
  void SetPenScale(double scale);

 protected:
  // For canvases that open their painter on demand.
  explicit QtCanvas(int pixelsPerInch);
  virtual QPainter& Painter() { return *painter_; }
  // Hands the current pen, brush and font to the painter.
  void ApplyState(QPainter& painter) const;

 private:
  void DrawBox(Rect rect, bool ellipse);
  bool FillsVerticalRuns(const QPainter& painter) const;
  void DrawPolylineFillingVerticalRuns(QPainter& painter, std::span<const Point> points);

  QPainter* painter_ = nullptr;
  int pixelsPerInch_;
  double penScale_ = 1.0;
  Pen pen_;
  Brush brush_;
  Font font_;
  QFont qfont_;
};

// A canvas on an image of its own, used as a widget's backing store: the painter opens at
// the first drawing and closes when the image is read, so drawing can happen at any time.
class ImageCanvas : public QtCanvas {
 public:
  explicit ImageCanvas(QSize size, int pixelsPerInch = 96);
  ~ImageCanvas() override;

  // A new white image of the given size (the drawing is lost).
  void Resize(QSize size);
  // The picture so far.
  const QImage& Image();
  bool SupportsXor() const override { return true; }
  // Called when drawing starts after the image was read: the time to schedule a repaint.
  void OnDraw(std::function<void()> callback) { onDraw_ = std::move(callback); }

 protected:
  QPainter& Painter() override;

 private:
  QImage image_;
  QPainter imagePainter_;
  std::function<void()> onDraw_;
};

// The Qt font of a canvas font at the given resolution (pixel-sized, monospace fallback).
QFont ToQFont(const Font& font, int pixelsPerInch);

// Text measure from Qt's font metrics, for recordings made while a screen is at hand.
TextMeasure QtTextMeasure(int pixelsPerInch = 96);

}  // namespace zan
