// Automatic axis ticks and the drawing of a labelled axis, shared by VPlot and CanvasPlotter.
//
// Ticks: the range is divided into a raw step, rounded up to a "nice" step of 1, 2 or 5 times
// a power of ten; ticks sit at integer multiples of the nice step inside the range. Labels of
// very small or very large values factor out a power of ten, written once at the end of the
// axis as "xE" followed by the exponent.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "plot/base/canvas.h"

namespace zan {

// Axis positions around the plot area.
enum AxisPosition : int { kAxisNone = 0, kAxisBottom = 1, kAxisLeft = 2, kAxisTop = 3, kAxisRight = 4 };

constexpr bool IsVerticalAxis(int position) {
  return position == kAxisLeft || position == kAxisRight;
}

// The two flavours of the tick algorithm.
struct AxisRules {
  double divisions = 5.0;      // raw step = (hi − lo) / divisions
  bool tinyStepRule = true;    // no exponent when the ticks are tiny against the values
  int stepDecimalDigits = 10;  // decimals of the step as written when counting its zeros
};

// VPlot: five divisions, the tiny-step rule, the step written with 10 decimals.
constexpr AxisRules VPlotAxisRules() { return AxisRules{}; }
// CanvasPlotter: n ticks (n − 1 divisions, n at least 2), no tiny-step rule, 8 decimals.
AxisRules CanvasPlotterAxisRules(int tickCount);

struct AxisTicks {
  bool valid = false;        // false for an empty or non-finite range: no ticks at all
  double rawStep = 0.0;      // |hi − lo| / divisions
  double step = 0.0;         // the nice step, positive
  int sign = 1;              // −1 when hi < lo: tick values then decrease
  int decade = 0;            // m: the power of ten of the raw step
  int exponent = 0;          // E: the labels show value / 10^E
  std::int64_t first = 0;    // tick indices first … last; the tick value is sign · i · step
  std::int64_t last = -1;
  std::int64_t dropped = 0;  // the index removed to make room for the exponent mark
  int decimals = 0;          // decimals of the labels

  double Value(std::int64_t i) const;
  std::int64_t Count() const { return last >= first ? last - first + 1 : 0; }
};

AxisTicks ComputeAxisTicks(double lo, double hi, const AxisRules& rules);

// The label of tick i: value / 10^E with the tick decimals.
std::string TickLabel(const AxisTicks& ticks, std::int64_t i);
// "xE" followed by the exponent, e.g. "xE-3".
std::string ExponentMark(int exponent);

// Where an axis is drawn: the pixel coordinate of the axis line across it (y of a horizontal
// axis, x of a vertical one) and its pixel extent along it.
// Labels of a horizontal axis stay inside [roomFrom, roomTo] (the picture's width), those of a
// vertical axis inside its own extent, so that they never meet the labels across the corner.
struct AxisPlacement {
  int position = kAxisBottom;
  int line = 0;
  int from = 0;
  int to = 0;
  int roomFrom = std::numeric_limits<int>::min() / 2;
  int roomTo = std::numeric_limits<int>::max() / 2;
};

struct AxisStyle {
  Rgb colour = colours::kBlack;
  int fontPointSize = 10;  // 10 × font factor
};

// The margin the axis needs outside the plot area: tick length + the largest tick label
// extent across the axis + a gap of one tick length and the height of the axis label (neither
// when there is no label).
int MeasureAxisMargin(Canvas& canvas, int position, const AxisTicks& ticks,
                      std::string_view label, const AxisStyle& style);

// Draws the axis line, ticks and labels, the axis label and the exponent mark.
// `toPixel` maps a tick value to its pixel coordinate along the axis. The labels fit the room
// the axis has: every tick is marked, but only every 1st, 2nd, 5th, 10th … tick is labelled,
// the smallest step at which neighbouring labels keep a gap; end labels are shifted inwards
// where they would leave their room (see AxisPlacement).
// Leaves the canvas with the axis font, a white brush and the axis pen.
void DrawAxis(Canvas& canvas, const AxisPlacement& placement, const AxisTicks& ticks,
              std::string_view label, const AxisStyle& style,
              const std::function<int(double)>& toPixel);

}  // namespace zan
