// CanvasPlotter: the plotter of the optics window. Same mapping and axis algorithm as VPlot,
// drawn straight onto a canvas attached to it, with these differences: no origin; a range
// that is not positive gives sx = plot width and sy = 1 instead of the pixel range; axes take
// a tick count, a world span to sit on and a separate value range for their labels.
#pragma once

#include <string_view>

#include "plot/base/axis.h"
#include "plot/base/canvas.h"
#include "plot/base/mapping.h"
#include "plot/base/vplot.h"

namespace zan {

class CanvasPlotter {
 public:
  // Attaches a canvas of the given size; the font becomes black "Courier New" of
  // 12 × font factor points. Nothing is drawn until a canvas is attached.
  void Attach(Canvas& canvas, int width, int height);
  bool Attached() const { return canvas_ != nullptr; }
  Canvas* GetCanvas() const { return canvas_; }

  void SetFontFactor(int factor);
  int FontFactor() const { return fontFactor_; }
  void SetMargins(const Margins& margins);
  const Margins& GetMargins() const { return margins_; }
  void SetRange(const WorldRange& range);
  const WorldRange& Range() const { return range_; }
  int PlotWidth() const { return plotWidth_; }
  int PlotHeight() const { return plotHeight_; }
  double ScaleX() const { return map_.sx; }
  double ScaleY() const { return map_.sy; }

  int ToPixelX(double x) const { return map_.ToPixelX(x); }
  int ToPixelY(double y) const { return map_.ToPixelY(y); }
  double ToWorldX(int px) const { return map_.ToWorldX(px); }
  double ToWorldY(int py) const { return map_.ToWorldY(py); }

  // Fills the whole figure.
  void Fill(Rgb colour);
  void SetPenColour(Rgb colour);
  void SetPenStyle(PenStyle style);
  void SetPenWidth(int width);
  void SetBrush(BrushStyle style, Rgb colour);
  // The polygon of the rectangle's four corners, in the current pen and brush.
  void FilledRectangle(double x1, double y1, double x2, double y2);
  // Clears to white the plot area extended by the margins chosen by the flags.
  void ClearPlotArea(bool left, bool right, bool top, bool bottom);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Text(double x, double y, std::string_view text);

  // Axis at `position` (1 bottom … 4 right) sitting on the world span spanLo … spanHi,
  // labelled with values lo … hi over `tickCount` ticks.
  void Axis(int position, Rgb colour, std::string_view label, int tickCount, double spanLo,
            double spanHi, double lo, double hi);

 private:
  void UpdateMapping();
  void RestoreState();

  Canvas* canvas_ = nullptr;
  int width_ = 100;
  int height_ = 100;
  int fontFactor_ = 1;
  Margins margins_;
  int plotWidth_ = 80;
  int plotHeight_ = 80;
  WorldRange range_;
  WorldMapping map_;
  Pen pen_;
  Brush brush_;
  Font font_;
  Point cursor_;
};

}  // namespace zan
