// Identification of the spectrum lines: main lines and tracked tunes, combinations m Qx + n Qy,
// the resonance that drives each line, and the markers of the plots.
#include <cmath>
#include <string>

#include "tracking/spectrum/tune_spectrum.h"

namespace zan {
namespace {

constexpr int kMaxOrder = 10;
constexpr char kMarkers[] = "ABCDEFGHIJKLMNPQRSTUVWZ|";

// A value folded into [0, 0.5]: fractional part, negative plus 1, above 0.5 mirrored.
double Fold(double v) {
  double f = v - std::trunc(v);
  if (f < 0.0) f += 1.0;
  return f > 0.5 ? 1.0 - f : f;
}

// Distance of v from the nearest multiple of p.
double FromMultiple(double v, int p) { return std::abs(v - p * std::round(v / p)); }

std::string RightAligned(int value, size_t width) {
  std::string s = std::to_string(value);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// Step 2: the combination of the tracked tunes that each line matches (the last in search order).
void MatchCombinations(std::vector<SpectrumPeak>& peaks, double tolerance, double qx, double qy) {
  for (SpectrumPeak& p : peaks) {
    p.m = p.n = 0;
    for (int m = kMaxOrder; m >= 0; --m) {
      for (int n = kMaxOrder - m; n >= 0; --n) {
        for (int sign : {1, -1}) {
          if (n == 0 && sign < 0) continue;
          const double limit = m + n == 0 ? 0.001 : tolerance / (m + n);
          if (std::abs(Fold(m * qx + sign * n * qy) - p.frequency) < limit) {
            p.m = m;
            p.n = sign * n;
            p.label = CombinationText(p.m, p.n);
          }
        }
      }
    }
  }
}

// Step 3: the resonance that drives a line, from its combination (a the multiple of the
// plane's own tune, b of the other).
void AttributeResonance(SpectrumPeak& p, bool horizontal, double qOwn, double qOther, int periods) {
  int a = horizontal ? p.m : p.n;
  int b = horizontal ? p.n : p.m;
  const bool negativeStart = a < 0;
  if (negativeStart) {
    a = -a;
    b = -b;
  }
  if (b == 0) {
    if (a > 1) {
      ++a;
    } else {
      a = b = 0;
    }
  } else if (a > 0) {
    ++a;
  } else {
    const double plus = FromMultiple(qOwn + b * qOther, periods);
    const double minus = FromMultiple(-qOwn + b * qOther, periods);
    a = plus < minus ? 1 : -1;
  }
  if (negativeStart != (a < 0 && horizontal)) {
    a = -a;
    b = -b;
  }
  p.m = horizontal ? a : b;
  p.n = horizontal ? b : a;
}

}  // namespace

int ResonanceStyle(int m, int n, int harmonic, int periods) {
  if (m + n < 2) return 0;
  int style = (n % 2 != 0) ? 1 : 0;
  if (periods != 0 && harmonic % periods != 0 && m + n >= 3) style += 2;
  return style;
}

std::string CombinationText(int m, int n) {
  if (m == 0 && n == 0) return "Offset";
  std::string text = m == 0 ? "" : m == 1 ? " Qx" : std::to_string(m) + " Qx";
  if (n != 0) {
    if (n < 0) {
      text += " - ";
    } else if (m > 0) {
      text += " + ";
    }
    text += std::abs(n) == 1 ? " Qy" : std::to_string(std::abs(n)) + " Qy";
  }
  return text;
}

std::string NoTuneMessage(int plane) {
  static_assert(kTuneLineFloorMm == 1e-7, "the message states the floor");
  return std::string("no tracked ") + (plane == kPlaneX ? "horizontal" : "vertical") +
         " tune: no betatron line of at least 1e-7 mm (0.1 nm) about the closed orbit";
}

LineIdentification TuneSpectrum::IdentifyLines(int n, double tolerance, double tuneRange,
                                               double qx, double qy, int periods) {
  LineIdentification result;
  const double linear[2] = {qx, qy};
  double tracked[2] = {qx, qy};  // a plane without tune keeps its linear tune for the combinations
  int mainIndex[2] = {-1, -1};
  for (int plane = 0; plane < 2; ++plane) {
    std::vector<SpectrumPeak>& peaks = peaks_[static_cast<size_t>(plane)];
    for (SpectrumPeak& p : peaks) {
      p.label = "  ?  ";
      p.m = p.n = 0;
      p.harmonic = 0;
      p.style = 0;
      p.marker = ' ';
      p.main = false;
    }
    // The betatron line: never the offset line at frequency 0 (a closed orbit, or the mean shift
    // of a large amplitude), however large; peaks are in order of decreasing amplitude.
    size_t main = 0;
    while (main < peaks.size() && peaks[main].frequency < 1.0 / n) ++main;
    if (main == peaks.size() || peaks[main].amplitude < kTuneLineFloorMm) continue;
    mainIndex[plane] = static_cast<int>(main);
    peaks[static_cast<size_t>(mainIndex[plane])].main = true;
    const double q = linear[plane];
    const double whole = std::trunc(q);
    const double f = peaks[static_cast<size_t>(mainIndex[plane])].frequency;
    tracked[plane] = q - whole >= 0.5 ? whole + 1.0 - f : whole + f;
  }
  if (mainIndex[0] >= 0) result.tuneX = tracked[0];
  if (mainIndex[1] >= 0) result.tuneY = tracked[1];
  result.found = result.tuneX && result.tuneY;
  result.inRange = (result.tuneX || result.tuneY) && std::abs(qx - tracked[0]) <= tuneRange &&
                   std::abs(qy - tracked[1]) <= tuneRange;
  if (!result.inRange) return result;

  for (int plane = 0; plane < 2; ++plane) {
    if (mainIndex[plane] < 0) continue;
    std::vector<SpectrumPeak>& peaks = peaks_[static_cast<size_t>(plane)];
    const bool horizontal = plane == kPlaneX;
    MatchCombinations(peaks, tolerance, tracked[0], tracked[1]);
    SpectrumPeak& main = peaks[static_cast<size_t>(mainIndex[plane])];
    main.label = horizontal ? " Qx" : " Qy";
    main.m = horizontal ? 1 : 0;
    main.n = horizontal ? 0 : 1;
    int letter = 0;
    for (SpectrumPeak& p : peaks) {
      if (p.main) {
        p.m = p.n = 0;
      } else if (p.m != 0 || p.n != 0) {
        AttributeResonance(p, horizontal, tracked[plane], tracked[1 - plane], periods);
        if (p.m != 0 || p.n != 0) {
          p.harmonic = periods * static_cast<int>(std::lround((p.m * tracked[0] + p.n * tracked[1]) / periods));
          p.label = (CombinationText(p.m, p.n) + " = ").substr(0, 15) + RightAligned(p.harmonic, 2);
          p.label = p.label.substr(0, 18);
        }
      }
      p.style = ResonanceStyle(p.m, p.n, p.harmonic, periods);
      if (p.main) {
        p.marker = horizontal ? 'X' : 'Y';
      } else if (p.frequency <= 0.001) {
        p.marker = 'O';
      } else {
        p.marker = kMarkers[letter < 23 ? letter : 23];
        ++letter;
      }
    }
  }
  return result;
}

}  // namespace zan
