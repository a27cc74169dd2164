#include "plot/base/axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "core/text/format.h"

namespace zan {
namespace {

// Tick indices further out than this cannot be told apart from their neighbours in a
// double; such an axis (values enormous against the step) gets no ticks.
constexpr double kMaxTickIndex = 1e15;
// More ticks than this would only black out the axis.
constexpr std::int64_t kMaxTicks = 10000;
// Guards the tick indices against rounding of value / step at exact multiples.
constexpr double kIndexSlack = 1e-5;

// Number of zeros right after the decimal point of `step` written with `digits` decimals.
int LeadingZeroDecimals(double step, int digits) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, step, std::chars_format::fixed, digits);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return 0;
  int zeros = 0;
  for (std::size_t i = point + 1; i < text.size() && text[i] == '0'; ++i) ++zeros;
  return zeros;
}

Font AxisFont(const AxisStyle& style) {
  Font font;
  font.name = "Courier New";
  font.pointSize = style.fontPointSize;
  font.colour = style.colour;
  return font;
}

// Tick length: half the width of the text "-" in the axis font.
int TickLength(Canvas& canvas) { return canvas.MeasureText("-").width / 2; }

TextExtent LargestTickLabel(Canvas& canvas, const AxisTicks& ticks) {
  TextExtent largest;
  for (std::int64_t i = ticks.first; i <= ticks.last; ++i) {
    const TextExtent e = canvas.MeasureText(TickLabel(ticks, i));
    largest.width = std::max(largest.width, e.width);
    largest.height = std::max(largest.height, e.height);
  }
  return largest;
}

// A tick label (or the exponent mark) as placed along the axis: its text and the pixel span
// [low, high) it covers along the axis.
struct PlacedLabel {
  std::string text;
  int low = 0;
  int high = 0;
};

// Centred on pixel p along the axis, but kept within its room: labels at the ends of a
// vertical axis stay within its extent (off the corner the other axis' labels use), those of
// a horizontal axis within the picture.
PlacedLabel PlaceLabel(Canvas& canvas, const AxisPlacement& at, int p, std::string text) {
  const TextExtent e = canvas.MeasureText(text);
  const bool vertical = IsVerticalAxis(at.position);
  const int along = vertical ? e.height : e.width;
  const int lo = vertical ? std::min(at.from, at.to) : at.roomFrom;
  const int hi = vertical ? std::max(at.from, at.to) : at.roomTo;
  int low = p - along / 2;
  if (along <= hi - lo) low = std::clamp(low, lo, hi - along);
  return PlacedLabel{std::move(text), low, low + along};
}

// Free space between neighbouring labels along an axis: half the width of a character.
int LabelGap(Canvas& canvas) { return canvas.MeasureText("0").width / 2; }

bool Overlap(const PlacedLabel& a, const PlacedLabel& b, int gap) {
  return a.low < b.high + gap && b.low < a.high + gap;
}

// The tick labels that are written: every stride-th tick (stride 1, 2, 5, 10, 20, 50 …, the
// smallest whose labels keep a gap between neighbours, so the count of labels follows the room
// the axis has), none that would meet the exponent mark.
std::vector<PlacedLabel> FitTickLabels(Canvas& canvas, const AxisPlacement& at, const AxisTicks& ticks,
                                       const std::function<int(double)>& toPixel,
                                       const std::optional<PlacedLabel>& mark) {
  const int gap = LabelGap(canvas);
  std::vector<PlacedLabel> all;
  all.reserve(static_cast<std::size_t>(ticks.Count()));
  for (std::int64_t i = ticks.first; i <= ticks.last; ++i) {
    all.push_back(PlaceLabel(canvas, at, toPixel(ticks.Value(i)), TickLabel(ticks, i)));
  }
  const auto fits = [&](std::int64_t stride) {
    const PlacedLabel* previous = nullptr;
    for (std::int64_t i = ticks.first; i <= ticks.last; ++i) {
      if (i % stride != 0) continue;
      const PlacedLabel& label = all[static_cast<std::size_t>(i - ticks.first)];
      if (previous != nullptr && Overlap(*previous, label, gap)) return false;
      previous = &label;
    }
    return true;
  };
  std::int64_t stride = 1;
  for (int k = 0; !fits(stride) && stride < ticks.Count(); ++k) {
    stride = (k % 3 == 1 ? 5 : 2) * stride / (k % 3 == 1 ? 2 : 1);  // 1, 2, 5, 10, 20, 50 …
  }
  std::vector<PlacedLabel> shown;
  for (std::int64_t i = ticks.first; i <= ticks.last; ++i) {
    PlacedLabel& label = all[static_cast<std::size_t>(i - ticks.first)];
    if (i % stride != 0 || (mark && Overlap(*mark, label, gap))) continue;
    shown.push_back(std::move(label));
  }
  return shown;
}

// Writes a placed label outside the plot area beyond a tick of length `tick`.
void DrawTickText(Canvas& canvas, const AxisPlacement& at, int tick, const PlacedLabel& label) {
  const TextExtent e = canvas.MeasureText(label.text);
  Point topLeft;
  switch (at.position) {
    case kAxisBottom: topLeft = {label.low, at.line + tick}; break;
    case kAxisTop: topLeft = {label.low, at.line - tick - e.height}; break;
    case kAxisLeft: topLeft = {at.line - tick - e.width, label.low}; break;
    default: topLeft = {at.line + tick, label.low}; break;
  }
  canvas.DrawText(topLeft, label.text);
}

}  // namespace

AxisRules CanvasPlotterAxisRules(int tickCount) {
  const int n = std::clamp(tickCount, 2, 1000);
  return AxisRules{static_cast<double>(n - 1), false, 8};
}

double AxisTicks::Value(std::int64_t i) const {
  // + 0.0 turns the −0 of a reversed axis at i = 0 into 0.
  return static_cast<double>(sign) * static_cast<double>(i) * step + 0.0;
}

AxisTicks ComputeAxisTicks(double lo, double hi, const AxisRules& rules) {
  AxisTicks t;
  const double raw = (hi - lo) / rules.divisions;
  if (!std::isfinite(raw) || raw == 0.0) return t;
  t.sign = raw < 0 ? -1 : 1;
  t.rawStep = t.sign * raw;

  // Decade and mantissa of the raw step; an exact negative power of ten gets the decade
  // below it and the mantissa 10.
  const double d = std::log10(t.rawStep);
  int m = static_cast<int>(std::trunc(d));
  if (d < 0) m -= 1;
  const double mantissa = std::pow(10.0, d - m);
  const double factor = mantissa < 2 ? 1.0 : mantissa < 4 ? 2.0 : mantissa < 8 ? 5.0 : 10.0;
  t.decade = m;
  t.step = std::pow(10.0, m) * factor;

  // Ticks tiny against the values (e.g. 1000.000 … 1000.003): label the values in full.
  int exponentDecade = m;
  if (rules.tinyStepRule &&
      -std::log10(t.rawStep / std::max(std::fabs(lo), std::fabs(hi))) > 3.0) {
    exponentDecade = 0;
  }
  t.exponent = exponentDecade <= -3 ? exponentDecade + 1 : (exponentDecade >= 3 ? exponentDecade : 0);

  const double a = t.sign * lo / t.step;
  const double b = t.sign * hi / t.step;
  if (!(std::fabs(a) < kMaxTickIndex && std::fabs(b) < kMaxTickIndex)) return t;
  t.first = static_cast<std::int64_t>(std::trunc(a - kIndexSlack)) + (t.sign * lo > 0 ? 1 : 0);
  t.last = static_cast<std::int64_t>(std::trunc(b + kIndexSlack)) - (t.sign * hi < 0 ? 1 : 0);
  if (t.exponent != 0) {
    t.dropped = t.last;
    t.last -= 1;  // room for the exponent mark
  }
  if (t.Count() > kMaxTicks) return AxisTicks{};

  if (t.exponent != 0) {
    t.decimals = 1;
  } else if (t.step * 1.00001 >= 1.0) {
    t.decimals = 0;
  } else {
    t.decimals = LeadingZeroDecimals(t.step, rules.stepDecimalDigits) + 1;
  }
  t.valid = true;
  return t;
}

std::string TickLabel(const AxisTicks& ticks, std::int64_t i) {
  const double value = ticks.Value(i) / std::pow(10.0, ticks.exponent);
  return FormatFixed(value, 15, ticks.decimals);
}

std::string ExponentMark(int exponent) { return "xE" + std::to_string(exponent); }

int MeasureAxisMargin(Canvas& canvas, int position, const AxisTicks& ticks,
                      std::string_view label, const AxisStyle& style) {
  canvas.SetFont(AxisFont(style));
  const int tick = TickLength(canvas);
  const TextExtent largest = ticks.valid ? LargestTickLabel(canvas, ticks) : TextExtent{};
  const int across = IsVerticalAxis(position) ? largest.width : largest.height;
  const int gap = label.empty() ? 0 : tick;
  return tick + across + gap + canvas.MeasureText(label).height;
}

void DrawAxis(Canvas& canvas, const AxisPlacement& at, const AxisTicks& ticks,
              std::string_view label, const AxisStyle& style,
              const std::function<int(double)>& toPixel) {
  const Font font = AxisFont(style);
  canvas.SetFont(font);
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kSolid});
  canvas.SetPen(Pen{style.colour, PenStyle::kSolid, 1});
  const int tick = TickLength(canvas);
  const bool vertical = IsVerticalAxis(at.position);
  // Ticks point away from the plot area: down for the bottom axis, left for the left one.
  const int outward = (at.position == kAxisBottom || at.position == kAxisRight) ? 1 : -1;

  if (vertical) {
    canvas.DrawLine({at.line, at.from}, {at.line, at.to});
  } else {
    canvas.DrawLine({at.from, at.line}, {at.to, at.line});
  }

  const TextExtent largest = ticks.valid ? LargestTickLabel(canvas, ticks) : TextExtent{};
  if (ticks.valid) {
    for (std::int64_t i = ticks.first; i <= ticks.last; ++i) {
      const int p = toPixel(ticks.Value(i));
      if (vertical) {
        canvas.DrawLine({at.line, p}, {at.line + outward * tick, p});
      } else {
        canvas.DrawLine({p, at.line}, {p, at.line + outward * tick});
      }
    }
    std::optional<PlacedLabel> mark;
    if (ticks.exponent != 0) {
      mark = PlaceLabel(canvas, at, toPixel(ticks.Value(ticks.dropped)), ExponentMark(ticks.exponent));
    }
    for (const PlacedLabel& label : FitTickLabels(canvas, at, ticks, toPixel, mark)) {
      DrawTickText(canvas, at, tick, label);
    }
    if (mark) DrawTickText(canvas, at, tick, *mark);
  }

  if (label.empty()) return;
  // The axis title keeps a tick's length away from the tick labels: a viewer that renders the
  // text a little wider than measured (another font in an SVG) does not make them touch.
  const int gap = tick;
  const TextExtent e = canvas.MeasureText(label);
  const int centre = (at.from + at.to) / 2;
  if (!vertical) {
    const int y = at.position == kAxisBottom ? at.line + tick + largest.height + gap
                                             : at.line - tick - largest.height - gap - e.height;
    canvas.DrawText({centre - e.width / 2, y}, label);
    return;
  }
  // Vertical axes: the label reads upwards, on a transparent background. Turned by 90°
  // about its top-left corner, the text box spans [x, x + height] × [y − width, y].
  Font turned = font;
  turned.angleTenths = 900;
  canvas.SetFont(turned);
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kClear});
  const int x = at.position == kAxisLeft ? at.line - tick - largest.width - gap - e.height
                                         : at.line + tick + largest.width + gap;
  canvas.DrawText({x, centre + e.width / 2}, label);
  canvas.SetFont(font);
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kSolid});
}

}  // namespace zan
