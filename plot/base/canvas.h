// The drawing surface every ZAN plot draws on: an abstract 2-D canvas in integer pixels,
// y growing downwards. Back ends: the Qt painter (screen, PNG, SVG, PDF, printer), ZAN's own
// Windows metafile writer and a recording canvas that keeps the drawing as a list.
//
// Conventions, the same on every back end:
// - Rectangles and ellipses cover [left, right) × [top, bottom), filled with the brush and
//   outlined with the pen.
// - Polygons are closed, filled with the brush and outlined with the pen; polylines are open.
// - Text is placed by the top-left corner of its unrotated box; a font with an angle turns it
//   counter-clockwise about that corner. With a solid brush the text box is first filled with
//   the brush colour (opaque text), with a clear brush the text is transparent.
// - Font sizes are in points and become pixels through PixelsPerInch() of the canvas.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "plot/base/colour.h"

namespace zan {

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(Point, Point) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(Rect, Rect) = default;
};

enum class PenStyle { kSolid, kDash, kDot, kDashDot, kDashDotDot, kClear };

struct Pen {
  Rgb colour = colours::kBlack;
  PenStyle style = PenStyle::kSolid;
  int width = 1;
  friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { kSolid, kClear };

struct Brush {
  Rgb colour = colours::kWhite;
  BrushStyle style = BrushStyle::kSolid;
  friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
  std::string name = "Courier New";
  int pointSize = 12;
  Rgb colour = colours::kBlack;
  int angleTenths = 0;  // escapement, tenths of a degree counter-clockwise
  bool bold = false;
  friend bool operator==(const Font&, const Font&) = default;
};

struct TextExtent {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(TextExtent, TextExtent) = default;
};

// Font height in pixels for a canvas of the given resolution: points × pixels per inch / 72,
// rounded, at least 1.
int FontPixelHeight(int pointSize, int pixelsPerInch);

// Text extent in a fixed-pitch font like Courier New: every character advances 0.6 of the
// font height, the line is 1.133 font heights tall (the font's ascent plus descent).
// Used where no real font metrics are at hand (metafile written without a screen, tests).
TextExtent FixedPitchTextExtent(const Font& font, std::string_view utf8Text, int pixelsPerInch);

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SetPen(const Pen& pen) = 0;
  virtual void SetBrush(const Brush& brush) = 0;
  virtual void SetFont(const Font& font) = 0;

  virtual void DrawLine(Point from, Point to) = 0;
  virtual void DrawPolyline(std::span<const Point> points) = 0;
  virtual void DrawPolygon(std::span<const Point> points) = 0;
  virtual void DrawRectangle(Rect rect) = 0;
  virtual void DrawEllipse(Rect rect) = 0;
  virtual void DrawText(Point topLeft, std::string_view utf8Text) = 0;
  virtual TextExtent MeasureText(std::string_view utf8Text) = 0;

  // The dashed rubber band drawn in not-xor mode, so that drawing it twice restores the
  // picture. Back ends that cannot combine with what is drawn ignore it.
  virtual bool SupportsXor() const { return false; }
  virtual void DrawXorRectangle(Rect /*rect*/) {}

  virtual int PixelsPerInch() const { return 96; }
};

}  // namespace zan
