#include "optics/tune/tune_resonances.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zan {
namespace {

// Beyond this width the enumeration would list millions of lines; no diagram shows more.
constexpr double kMaxWindowWidth = 16.0;
// Tunes beyond this keep l = j·Qx + k·Qy far inside the int range.
constexpr double kMaxTune = 1e6;

bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// True when the line j·Qx + k·Qy = l meets the window, ends included. For |k| < j the line is
// steeper than the diagonal: over the window's height its Qx changes by less than the width,
// so it meets the window exactly when Qx at the bottom or at the top edge lies inside; the
// flatter lines alike with Qy at the left and right edges.
bool EntersWindow(const TuneWindow& w, int j, int k, int l) {
  if (std::abs(k) < j) {
    return Within((l - k * w.yMin) / j, w.xMin, w.xMax) || Within((l - k * w.yMax) / j, w.xMin, w.xMax);
  }
  return Within((l - j * w.xMin) / k, w.yMin, w.yMax) || Within((l - j * w.xMax) / k, w.yMin, w.yMax);
}

// The end of the line at the vertical edge x, moved along the line onto the bottom or top edge
// when it lies below or above the window there.
TunePoint ClipEnd(const TuneWindow& w, int j, int k, int l, double x) {
  const double y = (l - j * x) / k;
  if (y < w.yMin) return {(l - k * w.yMin) / j, w.yMin};
  if (y > w.yMax) return {(l - k * w.yMax) / j, w.yMax};
  return {x, y};
}

ResonanceLine MakeLine(const TuneWindow& w, int j, int k, int l, int periods) {
  ResonanceLine line;
  line.j = j;
  line.k = k;
  line.l = l;
  line.order = j + std::abs(k);
  line.skew = line.order > 1 && k % 2 != 0;
  line.nonSystematic = line.order > 2 && l % periods != 0;
  if (k == 0) {
    const double x = static_cast<double>(l) / j;
    line.from = {x, w.yMin};
    line.to = {x, w.yMax};
  } else if (j == 0) {
    const double y = static_cast<double>(l) / k;
    line.from = {w.xMin, y};
    line.to = {w.xMax, y};
  } else {
    line.from = ClipEnd(w, j, k, l, w.xMin);
    line.to = ClipEnd(w, j, k, l, w.xMax);
  }
  return line;
}

}  // namespace

std::vector<ResonanceLine> ResonanceLines(const TuneWindow& w, int maxOrder, int periods) {
  std::vector<ResonanceLine> lines;
  const bool bounded = std::abs(w.xMin) < kMaxTune && std::abs(w.xMax) < kMaxTune &&
                       std::abs(w.yMin) < kMaxTune && std::abs(w.yMax) < kMaxTune;  // false for NaN
  if (!bounded || !(w.xMax > w.xMin) || !(w.yMax > w.yMin) || w.xMax - w.xMin > kMaxWindowWidth ||
      w.yMax - w.yMin > kMaxWindowWidth) {
    return lines;
  }
  const int nMax = std::clamp(maxOrder, 1, kMaxResonanceOrder);
  const int p = std::max(periods, 1);
  for (int n = nMax; n >= 1; --n) {
    for (int j = n; j >= 0; --j) {
      const int kAbs = n - j;
      // k = 0 once; for j = 0 only k > 0: the other sign repeats the same lines.
      const int signs = (kAbs == 0 || j == 0) ? 1 : 2;
      for (int sign = 0; sign < signs; ++sign) {
        const int k = sign == 0 ? kAbs : -kAbs;
        // The values of j·Qx + k·Qy at the window's corners span [lo, hi].
        const double lo = k > 0 ? j * w.xMin + k * w.yMin : j * w.xMin + k * w.yMax;
        const double hi = k > 0 ? j * w.xMax + k * w.yMax : j * w.xMax + k * w.yMin;
        for (long l = std::lround(lo); l <= std::lround(hi); ++l) {
          const int li = static_cast<int>(l);
          if (EntersWindow(w, j, k, li)) lines.push_back(MakeLine(w, j, k, li, p));
        }
      }
    }
  }
  return lines;
}

}  // namespace zan
