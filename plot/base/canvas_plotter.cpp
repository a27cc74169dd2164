/*
 * Turns world coordinates into pixels and forwards drawing to an attached canvas. Size, margins
 * and range feed one mapping that is recomputed whenever any of them changes, so they may be set
 * in any order, even before a canvas exists. Pen, brush and font are kept here as well as on the
 * canvas, which lets operations that borrow the canvas put the caller's settings back afterwards.
 */
#include "plot/base/canvas_plotter.h"

#include <algorithm>
#include <array>

namespace zan {

// Keeps only a pointer, so the canvas must outlive its use here. Pen and brush chosen earlier
// carry over to the new canvas, while the font is reset.
void CanvasPlotter::Attach(Canvas& canvas, int width, int height) {
  canvas_ = &canvas;
  width_ = width;
  height_ = height;
  font_ = Font{};
  font_.pointSize = 12 * fontFactor_;
  UpdateMapping();
  RestoreState();
}

void CanvasPlotter::SetFontFactor(int factor) {
  fontFactor_ = std::max(1, factor);
  font_.pointSize = 12 * fontFactor_;
  if (canvas_) canvas_->SetFont(font_);
}

void CanvasPlotter::SetMargins(const Margins& margins) {
  margins_ = margins;
  UpdateMapping();
}

void CanvasPlotter::SetRange(const WorldRange& range) {
  range_ = range;
  UpdateMapping();
}

void CanvasPlotter::UpdateMapping() {
  plotWidth_ = width_ - margins_.left - margins_.right;
  plotHeight_ = height_ - margins_.bottom - margins_.top;
  const double dx = range_.xmax - range_.xmin;
  const double dy = range_.ymax - range_.ymin;
  map_.xmin = range_.xmin;
  map_.ymin = range_.ymin;
  // A range that is not positive keeps a finite scale rather than dividing by zero.
  map_.sx = dx > 0 ? plotWidth_ / dx : plotWidth_;
  // Negative because pixel y grows downwards: height 400, margins of 50 and a y range of 0 to 10
  // give -300 / 10 = -30, with offsetY at 350.
  map_.sy = dy > 0 ? -plotHeight_ / dy : 1.0;
  map_.offsetX = margins_.left;
  map_.offsetY = height_ - margins_.bottom;
}

void CanvasPlotter::RestoreState() {
  if (!canvas_) return;
  canvas_->SetPen(pen_);
  canvas_->SetBrush(brush_);
  canvas_->SetFont(font_);
}

void CanvasPlotter::Fill(Rgb colour) {
  if (!canvas_) return;
  // Set on the canvas directly, not in brush_ and pen_, so that RestoreState can bring the
  // caller's settings back.
  canvas_->SetBrush(Brush{colour, BrushStyle::kSolid});
  canvas_->SetPen(Pen{colour, PenStyle::kClear, 1});
  canvas_->DrawRectangle(Rect{0, 0, width_, height_});
  RestoreState();
}

void CanvasPlotter::SetPenColour(Rgb colour) {
  pen_.colour = colour;
  if (canvas_) canvas_->SetPen(pen_);
}

void CanvasPlotter::SetPenStyle(PenStyle style) {
  pen_.style = style;
  if (canvas_) canvas_->SetPen(pen_);
}

void CanvasPlotter::SetPenWidth(int width) {
  pen_.width = std::max(1, width);
  if (canvas_) canvas_->SetPen(pen_);
}

void CanvasPlotter::SetBrush(BrushStyle style, Rgb colour) {
  brush_ = Brush{colour, style};
  if (canvas_) canvas_->SetBrush(brush_);
}

void CanvasPlotter::FilledRectangle(double x1, double y1, double x2, double y2) {
  if (!canvas_) return;
  // The corners run round the perimeter; swapping the last two would make the outline cross
  // itself.
  const std::array<Point, 4> corners{Point{ToPixelX(x1), ToPixelY(y1)}, Point{ToPixelX(x2), ToPixelY(y1)},
                                     Point{ToPixelX(x2), ToPixelY(y2)}, Point{ToPixelX(x1), ToPixelY(y2)}};
  canvas_->DrawPolygon(corners);
}

void CanvasPlotter::ClearPlotArea(bool left, bool right, bool top, bool bottom) {
  if (!canvas_) return;
  const Rect area{left ? 0 : margins_.left, top ? 0 : margins_.top,
                  right ? width_ : width_ - margins_.right, bottom ? height_ : height_ - margins_.bottom};
  canvas_->SetBrush(Brush{colours::kWhite, BrushStyle::kSolid});
  canvas_->SetPen(Pen{colours::kWhite, PenStyle::kClear, 1});
  canvas_->DrawRectangle(area);
  RestoreState();
}

// The cursor is held in pixels, so a later change of range or margins does not move the start of
// the next line.
void CanvasPlotter::MoveTo(double x, double y) { cursor_ = {ToPixelX(x), ToPixelY(y)}; }

void CanvasPlotter::LineTo(double x, double y) {
  const Point p{ToPixelX(x), ToPixelY(y)};
  if (canvas_) canvas_->DrawLine(cursor_, p);
  cursor_ = p;
}

void CanvasPlotter::Text(double x, double y, std::string_view text) {
  if (canvas_) canvas_->DrawText({ToPixelX(x), ToPixelY(y)}, text);
}

void CanvasPlotter::Axis(int position, Rgb colour, std::string_view label, int tickCount,
                         double spanLo, double spanHi, double lo, double hi) {
  if (!canvas_ || position < kAxisBottom || position > kAxisRight) return;
  const bool vertical = IsVerticalAxis(position);
  AxisPlacement at{position, 0, 0, 0};
  switch (position) {
    case kAxisBottom: at = {position, height_ - margins_.bottom, ToPixelX(spanLo), ToPixelX(spanHi)}; break;
    case kAxisTop: at = {position, margins_.top, ToPixelX(spanLo), ToPixelX(spanHi)}; break;
    case kAxisLeft: at = {position, margins_.left, ToPixelY(spanLo), ToPixelY(spanHi)}; break;
    default: at = {position, width_ - margins_.right, ToPixelY(spanLo), ToPixelY(spanHi)}; break;
  }
  // Must follow the switch, whose assignments replace the whole placement and its room limits.
  at.roomFrom = 0;
  at.roomTo = width_;
  // A label value v sits at the world point spanLo + (v − lo)/(hi − lo) · (spanHi − spanLo).
  const double perValue = (spanHi - spanLo) / (hi - lo);
  // With a span of 0 to 10 and values -1 to 1, perValue is 5 and v = 0 lands at w = 5. If lo
  // equals hi the ticks are invalid and this is never called.
  auto toPixel = [&](double v) {
    const double w = spanLo + (v - lo) * perValue;
    return vertical ? ToPixelY(w) : ToPixelX(w);
  };
  DrawAxis(*canvas_, at, ComputeAxisTicks(lo, hi, CanvasPlotterAxisRules(tickCount)), label,
           AxisStyle{colour, 10 * fontFactor_}, toPixel);
  // DrawAxis leaves its own font, brush and pen on the canvas.
  RestoreState();
}

}  // namespace zan
