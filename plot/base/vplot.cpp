/*
 * Keeps a linear world-to-pixel map in step with the figure's geometry and draws through it on a
 * borrowed canvas. Setters of origin, size, margins, range and resolution call UpdateMapping,
 * which derives the plot size, effective range and scales. World-unit lines pass through Polyline,
 * which clips before rounding to pixels; polygons, symbols, arrows, circles and text are placed
 * without clipping. The chosen pen, brush and font are stored here, and RestoreState sends them
 * again after a routine has changed the canvas. SetupAxes ties this together: range, measured
 * margins, range again, then the drawing.
 */
#include "plot/base/vplot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "plot/base/clip.h"

namespace zan {
namespace {

// A world range narrower than this has no usable scale.
constexpr double kDegenerateRange = 1e-20;

// The negated comparison also catches NaN, for which every ordering is false; an infinite width
// counts as degenerate too. A reversed range passes, because only the distance counts.
bool IsDegenerate(double lo, double hi) {
  const double d = std::fabs(hi - lo);
  return !(d > kDegenerateRange) || !std::isfinite(d);
}

// Circle drawn as 201 points at angle steps of π/100: 200 chords close the full turn.
constexpr int kCirclePoints = 201;
constexpr double kCircleStep = 0.031415926535897934;

}  // namespace

// Only the address is kept, so the canvas must outlive this object or be replaced through
// SetCanvas.
VPlot::VPlot(Canvas& canvas) : canvas_(&canvas) {
  UpdateMapping();
  RestoreState();
}

void VPlot::SetCanvas(Canvas& canvas) {
  canvas_ = &canvas;
  RestoreState();
}

void VPlot::SetOrigin(int x, int y) {
  origin_ = {x, y};
  UpdateMapping();
}

void VPlot::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  UpdateMapping();
}

void VPlot::SetMargins(const Margins& margins) {
  margins_ = margins;
  UpdateMapping();
}

void VPlot::SetRange(const WorldRange& range) {
  requested_ = range;
  UpdateMapping();
}

void VPlot::UpdateMapping() {
  // A plot area squeezed away by the margins keeps one pixel, so the scales stay finite.
  plotWidth_ = std::max(1, width_ - margins_.left - margins_.right);
  plotHeight_ = std::max(1, height_ - margins_.top - margins_.bottom);
  // Starts from the request, not from the last effective range, so a degenerate range follows
  // later size changes: with margins of 10 it is 0 to 80 at width 100 and 0 to 180 at width 200.
  range_ = requested_;
  if (IsDegenerate(range_.xmin, range_.xmax)) {
    range_.xmin = 0.0;
    range_.xmax = plotWidth_;
  }
  if (IsDegenerate(range_.ymin, range_.ymax)) {
    range_.ymin = 0.0;
    range_.ymax = plotHeight_;
  }
  map_.xmin = range_.xmin;
  map_.ymin = range_.ymin;
  map_.sx = plotWidth_ / (range_.xmax - range_.xmin);
  // With height 100, margins of 10 and y from 0 to 4, sy is -20 and offsetY is 90, so y = 4 lands
  // on pixel 10, the top of the plot area. A reversed range flips the sign of its scale.
  map_.sy = -plotHeight_ / (range_.ymax - range_.ymin);
  map_.offsetX = origin_.x + margins_.left;
  map_.offsetY = origin_.y + height_ - margins_.bottom;
}

double VPlot::WorldLengthX(int pixels) const { return pixels / std::fabs(map_.sx); }
double VPlot::WorldLengthY(int pixels) const { return pixels / std::fabs(map_.sy); }

Rect VPlot::PlotArea() const {
  return Rect{map_.offsetX, map_.offsetY - plotHeight_, map_.offsetX + plotWidth_, map_.offsetY};
}

void VPlot::SetResolution(int factor, int fontFactor) {
  factor = std::max(1, factor);
  // Goes from the current factor straight to the new one. Multiplying first loses less to
  // truncation: 25 taken from factor 2 to 3 gives 37, where dividing first would give 36. The
  // origin and the pen width are not scaled.
  auto scale = [&](int v) { return v * factor / resolution_; };
  width_ = scale(width_);
  height_ = scale(height_);
  margins_ = {scale(margins_.left), scale(margins_.right), scale(margins_.top),
              scale(margins_.bottom)};
  // Must follow the four scalings, which divide by the old factor.
  resolution_ = factor;
  fontFactor_ = std::max(1, fontFactor);
  UpdateMapping();
  canvas_->SetFont(ScaledFont());
}

void VPlot::SetPenColour(Rgb colour) {
  pen_.colour = colour;
  canvas_->SetPen(pen_);
}

void VPlot::SetPenStyle(PenStyle style) {
  pen_.style = style;
  canvas_->SetPen(pen_);
}

void VPlot::SetPenWidth(int width) {
  pen_.width = std::max(1, width);
  canvas_->SetPen(pen_);
}

void VPlot::SetBrush(const Brush& brush) {
  brush_ = brush;
  canvas_->SetBrush(brush_);
}

void VPlot::SetFont(const Font& font) {
  font_ = font;
  canvas_->SetFont(ScaledFont());
}

// Scales a copy, so font_ stays in screen points and repeated factor changes do not compound.
Font VPlot::ScaledFont() const {
  Font scaled = font_;
  scaled.pointSize *= fontFactor_;
  return scaled;
}

// Leaves pen_ untouched, so a routine can draw with a temporary pen and then return to the chosen
// one.
void VPlot::ApplyPen(const Pen& pen) { canvas_->SetPen(pen); }

void VPlot::RestoreState() {
  canvas_->SetPen(pen_);
  canvas_->SetBrush(brush_);
  canvas_->SetFont(ScaledFont());
}

// A reversed range is legal in the mapping, but the clip box needs its minimum first.
WorldRange VPlot::PlotBox() const {
  return WorldRange{std::min(range_.xmin, range_.xmax), std::max(range_.xmin, range_.xmax),
                    std::min(range_.ymin, range_.ymax), std::max(range_.ymin, range_.ymax)};
}

void VPlot::MoveTo(double x, double y) { cursor_ = {x, y}; }

void VPlot::LineTo(double x, double y) { Line(cursor_.x, cursor_.y, x, y); }

void VPlot::Line(double x1, double y1, double x2, double y2) {
  const std::array<WorldPoint, 2> segment{WorldPoint{x1, y1}, WorldPoint{x2, y2}};
  Polyline(segment);
  // The cursor takes the unclipped end, so a chain of LineTo calls may leave the plot area and
  // come back in along the true line.
  cursor_ = {x2, y2};
}

void VPlot::Polyline(std::span<const WorldPoint> points) {
  std::vector<Point> pixels;
  // Clipping comes before the conversion because RoundPixel limits far-off coordinates to ±1e8,
  // which would change the slope of a line running far outside. One input line may yield several
  // pieces, each drawn separately.
  for (const std::vector<WorldPoint>& piece : ClipPolyline(points, PlotBox())) {
    pixels.clear();
    for (const WorldPoint& w : piece) pixels.push_back(ToPixel(w.x, w.y));
    if (pixels.size() == 2) {
      canvas_->DrawLine(pixels[0], pixels[1]);
    } else {
      canvas_->DrawPolyline(pixels);
    }
  }
}

void VPlot::RectangleOutline(double x1, double y1, double x2, double y2) {
  const std::array<WorldPoint, 5> corners{
      WorldPoint{x1, y1}, WorldPoint{x2, y1}, WorldPoint{x2, y2}, WorldPoint{x1, y2},
      WorldPoint{x1, y1}};
  Polyline(corners);
}

void VPlot::FilledRectangle(double x1, double y1, double x2, double y2, Rgb colour) {
  const std::array<WorldPoint, 4> corners{WorldPoint{x1, y1}, WorldPoint{x2, y1},
                                          WorldPoint{x2, y2}, WorldPoint{x1, y2}};
  Polygon(corners, colour, colour);
}

void VPlot::Polygon(std::span<const WorldPoint> points, std::optional<Rgb> fill,
                    std::optional<Rgb> outline) {
  if (points.size() < 3) return;
  std::vector<Point> pixels;
  pixels.reserve(points.size());
  for (const WorldPoint& w : points) pixels.push_back(ToPixel(w.x, w.y));
  // Both settings are sent even when a part is absent; otherwise the canvas would fill or outline
  // with its current brush or pen. An outline is solid but takes the width of the current pen.
  canvas_->SetBrush(fill ? Brush{*fill, BrushStyle::kSolid} : Brush{colours::kWhite, BrushStyle::kClear});
  ApplyPen(outline ? Pen{*outline, PenStyle::kSolid, pen_.width}
                   : Pen{colours::kBlack, PenStyle::kClear, 1});
  canvas_->DrawPolygon(pixels);
  RestoreState();
}

void VPlot::Frame() {
  // Works from pixel corners, so neither rounding of world values nor clipping affects the frame;
  // it uses whatever pen is current.
  const Rect a = PlotArea();
  const std::array<Point, 5> corners{Point{a.left, a.top}, Point{a.right, a.top},
                                     Point{a.right, a.bottom}, Point{a.left, a.bottom},
                                     Point{a.left, a.top}};
  canvas_->DrawPolyline(corners);
}

void VPlot::Clear(Rgb colour) {
  canvas_->SetBrush(Brush{colour, BrushStyle::kSolid});
  ApplyPen(Pen{colour, PenStyle::kClear, 1});
  canvas_->DrawRectangle(Rect{origin_.x, origin_.y, origin_.x + width_, origin_.y + height_});
  RestoreState();
}

void VPlot::XorRectangle(Point corner1, Point corner2) {
  // Sorting the coordinates lets the corners come in any order, as when a rectangle is dragged up
  // and to the left.
  canvas_->DrawXorRectangle(Rect{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
                                 std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y)});
}

void VPlot::Text(double x, double y, std::string_view text) {
  canvas_->DrawText(ToPixel(x, y), text);
}

TextExtent VPlot::MeasureText(std::string_view text) { return canvas_->MeasureText(text); }

void VPlot::SetSymbol(int size, int style, Rgb colour) {
  symbolSize_ = size;
  symbolStyle_ = style;
  symbolColour_ = colour;
}

void VPlot::Symbol(double x, double y) {
  const Point p = ToPixel(x, y);
  const int s = symbolSize_ * resolution_;  // half-width and half-height in pixels
  ApplyPen(Pen{symbolColour_, PenStyle::kSolid, pen_.width});
  switch (symbolStyle_) {
    case kSymbolPlus:
      canvas_->DrawLine({p.x, p.y - s}, {p.x, p.y + s});
      canvas_->DrawLine({p.x - s, p.y}, {p.x + s, p.y});
      break;
    case kSymbolDiamond: {
      const std::array<Point, 5> diamond{Point{p.x, p.y - s}, Point{p.x + s, p.y},
                                         Point{p.x, p.y + s}, Point{p.x - s, p.y},
                                         Point{p.x, p.y - s}};
      canvas_->DrawPolyline(diamond);
      break;
    }
    // One stroke runs from the upper left through the centre to the bottom; the second adds the
    // upper right arm.
    case kSymbolY: {
      const std::array<Point, 3> stem{Point{p.x - s, p.y - s}, p, Point{p.x, p.y + s}};
      canvas_->DrawPolyline(stem);
      canvas_->DrawLine({p.x + s, p.y - s}, p);
      break;
    }
    default:
      canvas_->DrawLine({p.x - s, p.y - s}, {p.x + s, p.y + s});
      canvas_->DrawLine({p.x + s, p.y - s}, {p.x - s, p.y + s});
      break;
  }
  // Only the pen was changed, so brush and font need no restoring.
  ApplyPen(pen_);
}

// The glyph is turned in world units, so unequal axis scales distort it on screen. At theta = π/2
// the tip (1, 0) lands at (x0, y0 + a); the shaft starts 0.1a behind (x0, y0), where the cross bar
// sits.
void VPlot::Arrow(double a, double theta, double x0, double y0) {
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // A glyph point (gx, gy), turned by theta, scaled by a and moved to (x0, y0).
  auto at = [&](double gx, double gy) {
    return ToPixel(x0 + a * (gx * c - gy * s), y0 + a * (gx * s + gy * c));
  };
  canvas_->DrawLine(at(0.0, -0.1), at(0.0, 0.1));  // cross bar
  canvas_->DrawLine(at(-0.1, 0.0), at(1.0, 0.0));  // shaft
  const std::array<Point, 3> head{at(0.8, -0.15), at(1.0, 0.0), at(0.8, 0.15)};
  canvas_->DrawPolyline(head);
}

// Points are computed in world units, so the circle appears as an ellipse unless both axes have
// the same scale.
void VPlot::Circle(double x, double y, double r) {
  std::vector<Point> points;
  points.reserve(kCirclePoints);
  for (int i = 0; i < kCirclePoints; ++i) {
    const double phi = i * kCircleStep;
    points.push_back(ToPixel(x + r * std::cos(phi), y + r * std::sin(phi)));
  }
  canvas_->DrawPolyline(points);
}

void VPlot::ZeroLines(int selection) {
  // The product is negative only when the ends have opposite signs, so a range starting or ending
  // at zero gets no line. Drawing through Line also moves the cursor.
  if ((selection & kZeroLineX) && range_.xmin * range_.xmax < 0) {
    Line(0.0, range_.ymin, 0.0, range_.ymax);
  }
  if ((selection & kZeroLineY) && range_.ymin * range_.ymax < 0) {
    Line(range_.xmin, 0.0, range_.xmax, 0.0);
  }
}

void VPlot::EqualAspect() {
  // Ratio of world units per pixel in y to those in x. For 200 by 100 pixels and both ranges 0 to
  // 10 it is 1 / 0.5 = 2, so x widens about 5 to -5 … 15, and both axes then have 10 pixels per
  // unit.
  const double a = std::fabs(((range_.ymax - range_.ymin) / (range_.xmax - range_.xmin)) /
                             (static_cast<double>(plotHeight_) / plotWidth_));
  if (!std::isfinite(a) || a == 0.0) return;
  WorldRange r = range_;
  if (a > 1.0) {
    const double centre = 0.5 * (r.xmin + r.xmax);
    const double half = 0.5 * (r.xmax - r.xmin) * a;
    r.xmin = centre - half;
    r.xmax = centre + half;
  } else if (a < 1.0) {
    const double centre = 0.5 * (r.ymin + r.ymax);
    const double half = 0.5 * (r.ymax - r.ymin) / a;
    r.ymin = centre - half;
    r.ymax = centre + half;
  }
  // This replaces the requested range as well, so the range before widening is lost unless the
  // caller sets it again.
  SetRange(r);
}

AxisTicks VPlot::TicksFor(int position) const {
  return IsVerticalAxis(position) ? ComputeAxisTicks(range_.ymin, range_.ymax, VPlotAxisRules())
                                  : ComputeAxisTicks(range_.xmin, range_.xmax, VPlotAxisRules());
}

AxisStyle VPlot::AxisStyleFor(Rgb colour) const { return AxisStyle{colour, 10 * fontFactor_}; }

int VPlot::MeasureAxis(int position, std::string_view label) {
  const int margin =
      MeasureAxisMargin(*canvas_, position, TicksFor(position), label, AxisStyleFor(colours::kBlack));
  // The measuring helper works on the shared canvas, so the figure's own pen, brush and font are
  // sent again.
  RestoreState();
  return margin;
}

void VPlot::Axis(int position, Rgb colour, std::string_view label) {
  if (position < kAxisBottom || position > kAxisRight) return;
  const Rect area = PlotArea();
  AxisPlacement at{position, 0, 0, 0};
  switch (position) {
    case kAxisBottom: at = {position, area.bottom, area.left, area.right}; break;
    case kAxisTop: at = {position, area.top, area.left, area.right}; break;
    // Vertical axes run from bottom to top, the pixel of ymin first, just as horizontal ones run
    // from the pixel of xmin to that of xmax.
    case kAxisLeft: at = {position, area.left, area.bottom, area.top}; break;
    default: at = {position, area.right, area.bottom, area.top}; break;
  }
  // These limits span the full figure width, margins included, rather than the plot area alone.
  at.roomFrom = origin_.x;
  at.roomTo = origin_.x + width_;
  const bool vertical = IsVerticalAxis(position);
  DrawAxis(*canvas_, at, TicksFor(position), label, AxisStyleFor(colour),
           [this, vertical](double v) { return vertical ? ToPixelY(v) : ToPixelX(v); });
  RestoreState();
}

void VPlot::SetupAxes(const AxesSetup& setup, const FixedMargins& fixed) {
  // A position belonging to the other direction, such as kAxisLeft for the x axis, is treated as
  // no axis.
  const int xAxis = (setup.xAxis == kAxisBottom || setup.xAxis == kAxisTop) ? setup.xAxis : kAxisNone;
  const int yAxis = (setup.yAxis == kAxisLeft || setup.yAxis == kAxisRight) ? setup.yAxis : kAxisNone;
  auto applyRange = [&] {
    SetRange(setup.range);
    if (setup.equalAspect) EqualAspect();
  };
  // Needed before measuring, since the ticks come from the effective range. Setting setup.range
  // afresh on each call also keeps the second equal-aspect pass from widening the result of the
  // first.
  applyRange();

  const int plain = 10 * resolution_;
  const int xMargin = xAxis != kAxisNone ? MeasureAxis(xAxis, setup.xLabel) : plain;
  const int yMargin = yAxis != kAxisNone ? MeasureAxis(yAxis, setup.yLabel) : plain;
  Margins m;
  // A fixed margin is taken as it stands, without the resolution factor; a side with no axis gets
  // the plain margin.
  m.left = fixed.left.value_or(yAxis == kAxisLeft ? yMargin : plain);
  m.right = fixed.right.value_or(yAxis == kAxisRight ? yMargin : plain);
  m.bottom = fixed.bottom.value_or(xAxis == kAxisBottom ? xMargin : plain);
  m.top = fixed.top.value_or(xAxis == kAxisTop ? xMargin : plain);
  SetMargins(m);
  // The final margins change the plot area: equal aspect is worked out again for it.
  applyRange();

  Clear(colours::kWhite);
  // Replaces the stored pen, so after this call the figure keeps drawing in solid black of width 1
  // until the caller sets another pen.
  pen_ = Pen{colours::kBlack, PenStyle::kSolid, 1};
  ApplyPen(pen_);
  Frame();
  ZeroLines(setup.zeroLines);
  if (xAxis != kAxisNone) Axis(xAxis, colours::kBlack, setup.xLabel);
  if (yAxis != kAxisNone) Axis(yAxis, colours::kBlack, setup.yLabel);
}

}  // namespace zan
