#include "numerics/line_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan {
namespace {

constexpr double kGoldenRatio = 1.618034;     // expansion factor of the bracketing
constexpr double kGoldenSection = 0.381966;   // 2 - golden ratio: Brent's golden step
constexpr double kParabolicLimit = 100.0;     // farthest parabolic step, in last intervals
constexpr double kTinyDenominator = 1e-20;    // keeps the parabola's vertex finite
constexpr double kRelativeTolerance = 1e-4;   // Brent: fractional precision of x
constexpr double kAbsoluteTolerance = 1e-10;  // Brent: precision of x near 0
constexpr int kBrentIterations = 100;

// |a| with the sign of b (b = 0 counts as positive).
double WithSignOf(double a, double b) { return b >= 0.0 ? std::abs(a) : -std::abs(a); }

}  // namespace

Bracket BracketMinimum(const LineFunction& g, double step, const std::atomic<bool>& runAway,
                       std::atomic<bool>& aborted) {
  Bracket k;
  k.a = 0.0;
  k.b = step;
  k.fa = g(k.a);
  k.fb = g(k.b);
  if (k.fb > k.fa) {
    std::swap(k.a, k.b);
    std::swap(k.fa, k.fb);
  }
  k.c = k.b + kGoldenRatio * (k.b - k.a);
  k.fc = g(k.c);
  // Strictly downhill only: with ">=" an objective that is flat along the line would
  // expand the bracket without end.
  while (k.fb > k.fc) {
    if (runAway) {
      aborted = true;
      return k;
    }
    // Vertex u of the parabola through a, b, c.
    const double r = (k.b - k.a) * (k.fb - k.fc);
    const double q = (k.b - k.c) * (k.fb - k.fa);
    const double sign = q - r > 0.0 ? 1.0 : -1.0;
    double u = k.b - ((k.b - k.c) * q - (k.b - k.a) * r) /
                         (2.0 * sign * std::max(std::abs(q - r), kTinyDenominator));
    const double ulim = k.b + kParabolicLimit * (k.c - k.b);
    double fu = 0.0;
    if ((k.b - u) * (u - k.c) > 0.0) {  // vertex between b and c
      fu = g(u);
      if (fu < k.fc) {  // minimum between b and c
        k.a = k.b;
        k.fa = k.fb;
        k.b = u;
        k.fb = fu;
        return k;
      }
      if (fu > k.fb) {  // minimum between a and u
        k.c = u;
        k.fc = fu;
        return k;
      }
      u = k.c + kGoldenRatio * (k.c - k.b);  // the parabola did not help
      fu = g(u);
    } else if ((k.c - u) * (u - ulim) > 0.0) {  // vertex between c and its limit
      fu = g(u);
      if (fu < k.fc) {
        k.b = k.c;
        k.fb = k.fc;
        k.c = u;
        k.fc = fu;
        u = k.c + kGoldenRatio * (k.c - k.b);
        fu = g(u);
      }
    } else if ((u - ulim) * (ulim - k.c) >= 0.0) {  // at or beyond the limit
      u = ulim;
      fu = g(u);
    } else {  // vertex uphill of b: golden expansion
      u = k.c + kGoldenRatio * (k.c - k.b);
      fu = g(u);
    }
    k.a = k.b;
    k.fa = k.fb;
    k.b = k.c;
    k.fb = k.fc;
    k.c = u;
    k.fc = fu;
  }
  return k;
}

LineMinimum BrentMinimum(const LineFunction& g, const Bracket& bracket) {
  double left = std::min(bracket.a, bracket.c);
  double right = std::max(bracket.a, bracket.c);
  // x: best point so far; w: second best; v: previous w. e: step before last.
  double x = bracket.b, w = x, v = x;
  double fx = bracket.fb, fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iteration = 0; iteration < kBrentIterations; ++iteration) {
    const double xm = 0.5 * (left + right);
    const double tol1 = kRelativeTolerance * std::abs(x) + kAbsoluteTolerance;
    const double tol2 = 2.0 * tol1;
    if (std::abs(x - xm) <= tol2 - 0.5 * (right - left)) break;
    bool golden = true;
    if (std::abs(e) > tol1) {
      // Parabola through x, w, v: step p/q from x.
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::abs(q);
      const double previousE = e;
      e = d;
      // Accept only a step smaller than half the one before last that stays inside.
      if (std::abs(p) < std::abs(0.5 * q * previousE) && p > q * (left - x) &&
          p < q * (right - x)) {
        d = p / q;
        const double u = x + d;
        if (u - left < tol2 || right - u < tol2) d = WithSignOf(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? left - x : right - x;
      d = kGoldenSection * e;
    }
    const double u = std::abs(d) >= tol1 ? x + d : x + WithSignOf(tol1, d);
    const double fu = g(u);
    if (fu <= fx) {
      if (u >= x) {
        left = x;
      } else {
        right = x;
      }
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x) {
        left = u;
      } else {
        right = u;
      }
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  return {x, fx};
}

}  // namespace zan
