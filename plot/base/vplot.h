// VPlot: one figure on a canvas. Maps world coordinates onto the plot area inside the
// margins, draws lines, symbols, polygons and circles in world units, and labelled axes with
// automatic ticks. Every plot window of ZAN draws through one (see plot/qt/figure.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plot/base/axis.h"
#include "plot/base/canvas.h"
#include "plot/base/mapping.h"

namespace zan {

struct Margins {
  int left = 10;
  int right = 10;
  int top = 10;
  int bottom = 10;
  friend constexpr bool operator==(const Margins&, const Margins&) = default;
};

// Symbol styles of Symbol(); any other number draws a diagonal cross.
enum SymbolStyle : int { kSymbolPlus = 1, kSymbolDiamond = 2, kSymbolY = 3, kSymbolCross = 4 };

// Zero-line selection of ZeroLines(): bit 0 the vertical line x = 0, bit 1 the horizontal y = 0.
enum ZeroLineBits : int { kZeroLineX = 1, kZeroLineY = 2 };

// What SetupAxes draws. Axis positions: x axis kAxisBottom, kAxisTop or kAxisNone;
// y axis kAxisLeft, kAxisRight or kAxisNone.
struct AxesSetup {
  int xAxis = kAxisBottom;
  int yAxis = kAxisLeft;
  bool equalAspect = false;
  int zeroLines = 0;
  std::string xLabel;
  std::string yLabel;
  WorldRange range;
};

// Margins a caller fixes instead of having them measured from the axes.
struct FixedMargins {
  std::optional<int> left, right;  // horizontal margins, fixed together
  std::optional<int> top, bottom;  // vertical margins, fixed together
};

class VPlot {
 public:
  explicit VPlot(Canvas& canvas);

  // Draws from now on onto another surface; pen, brush and font go along.
  void SetCanvas(Canvas& canvas);
  Canvas& GetCanvas() const { return *canvas_; }

  void SetOrigin(int x, int y);
  Point Origin() const { return origin_; }
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetMargins(const Margins& margins);
  const Margins& GetMargins() const { return margins_; }
  int PlotWidth() const { return plotWidth_; }
  int PlotHeight() const { return plotHeight_; }

  // Sets the world range. A range with |max − min| ≤ 1e-20 becomes the pixel range of the
  // plot area (0 … plot width or height) at one pixel per unit.
  void SetRange(const WorldRange& range);
  const WorldRange& Range() const { return range_; }
  double ScaleX() const { return map_.sx; }
  double ScaleY() const { return map_.sy; }

  int ToPixelX(double x) const { return map_.ToPixelX(x); }
  int ToPixelY(double y) const { return map_.ToPixelY(y); }
  Point ToPixel(double x, double y) const { return {ToPixelX(x), ToPixelY(y)}; }
  double ToWorldX(int px) const { return map_.ToWorldX(px); }
  double ToWorldY(int py) const { return map_.ToWorldY(py); }
  // World length of a pixel length along each axis (positive for a positive length).
  double WorldLengthX(int pixels) const;
  double WorldLengthY(int pixels) const;
  // The plot area in pixels.
  Rect PlotArea() const;

  // Resolution factor f multiplies sizes, margins and symbol sizes (1 on screen, larger for
  // metafiles); the axis font is 10 × font factor points.
  void SetResolution(int factor, int fontFactor);
  int ResolutionFactor() const { return resolution_; }
  int FontFactor() const { return fontFactor_; }

  void SetPenColour(Rgb colour);
  void SetPenStyle(PenStyle style);
  void SetPenWidth(int width);
  const Pen& GetPen() const { return pen_; }
  void SetBrush(const Brush& brush);
  // The text font, in screen points: it is drawn at its size times the font factor, so that
  // text keeps its proportions in a picture drawn at a multiple of the screen size.
  void SetFont(const Font& font);
  const Font& GetFont() const { return font_; }

  // Lines are clipped to the plot area (edges included): a curve never runs over the frame,
  // the margins or the axes; points that are not finite break a line.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Line(double x1, double y1, double x2, double y2);
  void Polyline(std::span<const WorldPoint> points);
  void RectangleOutline(double x1, double y1, double x2, double y2);
  void FilledRectangle(double x1, double y1, double x2, double y2, Rgb colour);
  // Filled polygon; no fill or no outline when not given. Fewer than 3 points draw nothing.
  void Polygon(std::span<const WorldPoint> points, std::optional<Rgb> fill,
               std::optional<Rgb> outline);
  // The frame of the plot area.
  void Frame();
  // Fills the whole figure.
  void Clear(Rgb colour);
  // The dashed rubber band in pixels, drawn in not-xor mode where the canvas can.
  void XorRectangle(Point corner1, Point corner2);
  // Text with its top-left corner at a world point, in the plot's font.
  void Text(double x, double y, std::string_view text);
  TextExtent MeasureText(std::string_view text);

  void SetSymbol(int size, int style, Rgb colour);
  void Symbol(double x, double y);
  // Arrow glyph of scale a (world units) at angle theta (rad) pointing from (x0, y0).
  void Arrow(double a, double theta, double x0, double y0);
  // Circle of radius r: 201 points at angle steps of π/100.
  void Circle(double x, double y, double r);
  // The lines x = 0 and y = 0 (ZeroLineBits) where the range crosses zero.
  void ZeroLines(int selection);

  // Widens one range about its centre so that both axes have the same pixels per unit.
  void EqualAspect();

  // Margin the axis at `position` needs, and the axis itself (over the current world range).
  int MeasureAxis(int position, std::string_view label);
  void Axis(int position, Rgb colour, std::string_view label);

  // Range, equal aspect, margins from the axes, then clears white and draws frame, zero
  // lines and axes.
  void SetupAxes(const AxesSetup& setup, const FixedMargins& fixed = {});

 private:
  void UpdateMapping();
  void ApplyPen(const Pen& pen);
  void RestoreState();
  Font ScaledFont() const;
  AxisTicks TicksFor(int position) const;
  AxisStyle AxisStyleFor(Rgb colour) const;
  // The world range as a box with min ≤ max, for clipping.
  WorldRange PlotBox() const;

  Canvas* canvas_;
  Point origin_;
  int width_ = 100;
  int height_ = 100;
  Margins margins_;
  int plotWidth_ = 80;
  int plotHeight_ = 80;
  int resolution_ = 1;
  int fontFactor_ = 1;
  WorldRange requested_;
  WorldRange range_;
  WorldMapping map_;
  Pen pen_;
  Brush brush_;
  Font font_;
  WorldPoint cursor_;
  int symbolSize_ = 1;
  int symbolStyle_ = kSymbolPlus;
  Rgb symbolColour_ = colours::kBlack;
};

}  // namespace zan
