#include "ui/common/text_contrast.h"

#include <algorithm>
#include <cmath>

namespace zan {
namespace {

// sRGB channel to linear light (WCAG 2.x relative luminance).
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// The colour mixed with `target` by the fraction t (0: colour, 1: target).
QColor Mix(const QColor& colour, const QColor& target, double t) {
  const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + t * (b - a))); };
  return QColor(channel(colour.red(), target.red()), channel(colour.green(), target.green()),
                channel(colour.blue(), target.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextColourOn(const QColor& background) {
  return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                       : QColor(Qt::white);
}

QColor ReadableTextColour(const QColor& colour, const QColor& background, double minimum) {
  if (ContrastRatio(colour, background) >= minimum) return colour;
  const QColor target = TextColourOn(background);
  // Bisection on the mixing fraction: the contrast grows monotonically towards the target.
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 20; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ContrastRatio(Mix(colour, target, mid), background) >= minimum ? hi : lo) = mid;
  }
  return Mix(colour, target, hi);
}

}  // namespace zan
