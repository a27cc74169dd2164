/*
 * Stores each drawing call as a typed entry in one list, in call order, and Replay turns every
 * entry back into the same call on another canvas. Pen, brush and font changes are entries too, so
 * they fall between the same shapes on replay. Measuring text is not recorded: it is answered at
 * once from the current font, so the layout is fixed while recording.
 */
#include "plot/base/recording_canvas.h"

#include <type_traits>

namespace zan {

RecordingCanvas::RecordingCanvas(TextMeasure measure, int pixelsPerInch)
    : measure_(std::move(measure)), pixelsPerInch_(pixelsPerInch) {}

void RecordingCanvas::SetPen(const Pen& pen) { ops_.push_back(draw_ops::SetPen{pen}); }
void RecordingCanvas::SetBrush(const Brush& brush) { ops_.push_back(draw_ops::SetBrush{brush}); }

void RecordingCanvas::SetFont(const Font& font) {
  // Kept beside the entry because MeasureText needs the font in force now; Clear empties the list
  // but leaves this font.
  font_ = font;
  ops_.push_back(draw_ops::SetFont{font});
}

void RecordingCanvas::DrawLine(Point from, Point to) { ops_.push_back(draw_ops::Line{from, to}); }

void RecordingCanvas::DrawPolyline(std::span<const Point> points) {
  // Copies the points, since a span owns nothing and the caller may reuse its buffer, as
  // VPlot::Polyline does for each piece.
  ops_.push_back(draw_ops::Polyline{{points.begin(), points.end()}});
}

void RecordingCanvas::DrawPolygon(std::span<const Point> points) {
  ops_.push_back(draw_ops::Polygon{{points.begin(), points.end()}});
}

void RecordingCanvas::DrawRectangle(Rect rect) { ops_.push_back(draw_ops::Rectangle{rect}); }
void RecordingCanvas::DrawEllipse(Rect rect) { ops_.push_back(draw_ops::Ellipse{rect}); }

void RecordingCanvas::DrawText(Point topLeft, std::string_view utf8Text) {
  ops_.push_back(draw_ops::Text{topLeft, std::string(utf8Text)});
}

TextExtent RecordingCanvas::MeasureText(std::string_view utf8Text) {
  if (measure_) return measure_(font_, utf8Text);
  return FixedPitchTextExtent(font_, utf8Text, pixelsPerInch_);
}

void RecordingCanvas::DrawXorRectangle(Rect rect) { ops_.push_back(draw_ops::XorRectangle{rect}); }

// `target` must not be this canvas: its calls would append to ops_ while the loop walks it.
void RecordingCanvas::Replay(Canvas& target) const {
  for (const DrawOp& op : ops_) {
    std::visit(
        [&target](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, draw_ops::SetPen>) {
            target.SetPen(o.pen);
          } else if constexpr (std::is_same_v<T, draw_ops::SetBrush>) {
            target.SetBrush(o.brush);
          } else if constexpr (std::is_same_v<T, draw_ops::SetFont>) {
            target.SetFont(o.font);
          } else if constexpr (std::is_same_v<T, draw_ops::Line>) {
            target.DrawLine(o.from, o.to);
          } else if constexpr (std::is_same_v<T, draw_ops::Polyline>) {
            target.DrawPolyline(o.points);
          } else if constexpr (std::is_same_v<T, draw_ops::Polygon>) {
            target.DrawPolygon(o.points);
          } else if constexpr (std::is_same_v<T, draw_ops::Rectangle>) {
            target.DrawRectangle(o.rect);
          } else if constexpr (std::is_same_v<T, draw_ops::Ellipse>) {
            target.DrawEllipse(o.rect);
          } else if constexpr (std::is_same_v<T, draw_ops::Text>) {
            target.DrawText(o.topLeft, o.text);
          } else {
            // Only XorRectangle is left here; a new alternative of DrawOp with a `rect` member
            // would also land here without a compile error.
            target.DrawXorRectangle(o.rect);
          }
        },
        op);
  }
}

}  // namespace zan
