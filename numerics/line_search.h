// One-dimensional minimisation for the direction-set minimiser: bracketing of a minimum
// by golden-ratio expansion with parabolic steps, then Brent's method on the bracket.
#pragma once

#include <atomic>
#include <functional>

namespace zan {

using LineFunction = std::function<double(double)>;

// Three abscissae with their function values; for a complete bracket b lies between a and
// c and g(b) <= g(a), g(b) <= g(c).
struct Bracket {
  double a = 0.0, b = 0.0, c = 0.0;
  double fa = 0.0, fb = 0.0, fc = 0.0;
};

// Brackets a minimum of g starting from a = 0 and b = step (swapped so that b is
// downhill), expanding by the golden ratio with parabolic extrapolation limited to
// 100 times the last interval. When runAway is found set at an expansion step, aborted
// is set and the incomplete bracket reached so far is returned.
Bracket BracketMinimum(const LineFunction& g, double step, const std::atomic<bool>& runAway,
                       std::atomic<bool>& aborted);

struct LineMinimum {
  double x = 0.0;
  double value = 0.0;
};

// Brent's method (parabolic interpolation with golden-section safeguard) on the bracket;
// x is located to 1e-4 |x| + 1e-10, with at most 100 evaluations of g. The bracket's own
// g(b) is reused, not evaluated again.
LineMinimum BrentMinimum(const LineFunction& g, const Bracket& bracket);

}  // namespace zan
