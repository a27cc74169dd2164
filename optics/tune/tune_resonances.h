// Resonance lines of the tune diagram: the lines j·Qx + k·Qy = l of order n = j + |k| up to a
// chosen order that cross a square window of the (Qx, Qy) plane, each clipped to the window and
// classified as skew (odd multiple of Qy) and as non-systematic for a lattice of P identical
// periods (l not a multiple of P: a perfect P-fold lattice drives only the systematic ones).
#pragma once

#include <vector>

namespace zan {

inline constexpr int kMaxResonanceOrder = 12;

// The square window of the diagram: Qx from xMin to xMax, Qy from yMin to yMax.
struct TuneWindow {
  double xMin = 0.0, xMax = 1.0;
  double yMin = 0.0, yMax = 1.0;
};

// A point of the tune plane.
struct TunePoint {
  double qx = 0.0;
  double qy = 0.0;
  friend bool operator==(const TunePoint&, const TunePoint&) = default;
};

struct ResonanceLine {
  int j = 0;  // multiple of Qx, >= 0
  int k = 0;  // multiple of Qy, signed; k > 0 when j = 0
  int l = 0;
  int order = 0;              // j + |k|
  bool skew = false;          // order > 1 and k odd
  bool nonSystematic = false; // order > 2 and l not a multiple of the periodicity
  TunePoint from, to;         // the segment inside the window
};

// Every line of order 1 … maxOrder (clamped to 1 … kMaxResonanceOrder) that enters the window,
// ends included; highest orders first, so that the low orders are drawn on top. A line is listed
// once: (j, k, l) and (−j, −k, −l) are the same line, written with j > 0, or with k > 0 when j = 0.
// Lines of the same slope and a common factor (2 Qx = 2 beside Qx = 1) are distinct resonances
// and both listed. `periods` < 1 counts as 1.
std::vector<ResonanceLine> ResonanceLines(const TuneWindow& window, int maxOrder, int periods);

}  // namespace zan
