// A canvas that keeps what is drawn as a list of operations, to be replayed onto any other
// canvas later: a metafile export records the plot once and writes it as WMF, SVG and PNG.
// Tests use it to check the drawn primitives without looking at pixels.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "plot/base/canvas.h"

namespace zan {

namespace draw_ops {
struct SetPen { Pen pen; };
struct SetBrush { Brush brush; };
struct SetFont { Font font; };
struct Line { Point from, to; };
struct Polyline { std::vector<Point> points; };
struct Polygon { std::vector<Point> points; };
struct Rectangle { Rect rect; };
struct Ellipse { Rect rect; };
struct Text { Point topLeft; std::string text; };
struct XorRectangle { Rect rect; };
}  // namespace draw_ops

using DrawOp = std::variant<draw_ops::SetPen, draw_ops::SetBrush, draw_ops::SetFont,
                            draw_ops::Line, draw_ops::Polyline, draw_ops::Polygon,
                            draw_ops::Rectangle, draw_ops::Ellipse, draw_ops::Text,
                            draw_ops::XorRectangle>;

// Measures text in a font; the recording canvas asks it while the plot is laid out.
using TextMeasure = std::function<TextExtent(const Font&, std::string_view)>;

class RecordingCanvas : public Canvas {
 public:
  // Without a measure, text is measured as a fixed-pitch font at `pixelsPerInch`.
  explicit RecordingCanvas(TextMeasure measure = {}, int pixelsPerInch = 96);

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
  bool SupportsXor() const override { return true; }
  void DrawXorRectangle(Rect rect) override;
  int PixelsPerInch() const override { return pixelsPerInch_; }

  const std::vector<DrawOp>& Ops() const { return ops_; }
  void Clear() { ops_.clear(); }

  // Draws every recorded operation, in order, onto `target`.
  void Replay(Canvas& target) const;

 private:
  TextMeasure measure_;
  int pixelsPerInch_;
  Font font_;
  std::vector<DrawOp> ops_;
};

}  // namespace zan
