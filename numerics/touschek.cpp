#include "numerics/touschek.h"

#include <array>
#include <cmath>

namespace zan {
namespace {

// Small-x form: ln(1/x) from the 1/t term, -3/2 from the other two. Its constant 0.5772
// makes it meet the integral near x = 0.001 to 1e-5; the limit for x -> 0 would have
// exp(-Euler's constant) = 0.5615 instead, a difference of 0.03 in C.
double SmallXForm(double x) { return std::log(0.5772 / x) - 1.5; }

// Fit of ln C(x) as a polynomial in ln x, valid for 0.0013 <= x <= 10.
constexpr std::array<double, 8> kLogFit = {-3.10811,   -2.19156,    -0.615641,  -0.160444,
                                           -0.0460054, -0.0105172, -0.00131192, -6.3898e-05};

double Integrand(double t, double x) {
  return (1.0 / t - 0.5 * std::log(1.0 / t) - 1.0) * std::exp(-x / t);
}

}  // namespace

double TouschekC(double x) {
  if (x < 0.0013) return SmallXForm(x);
  if (x > 10.0) return TouschekCIntegral(x);
  const double lnx = std::log(x);
  double exponent = 0.0;  // Horner's scheme for sum c_k (ln x)^k
  for (auto c = kLogFit.rbegin(); c != kLogFit.rend(); ++c) exponent = exponent * lnx + *c;
  return std::exp(exponent);
}

double TouschekCIntegral(double x) {
  if (x < 0.001) return SmallXForm(x);
  if (x > 22.8) return 1e-16;
  const double a = 0.0434 * x;
  const double b = 1.0;
  // Simpson's rule from successive trapezoid refinements: stage 1 is the plain trapezoid,
  // stage k adds 2^(k-2) midpoints; s_k = (4 st_k - st_(k-1)) / 3.
  double trapezoid = 0.0;
  double previousTrapezoid = -1e20;
  double previousSimpson = -1e20;
  double simpson = previousSimpson;
  long points = 1;  // midpoints added at the next stage
  for (int stage = 1; stage <= 20; ++stage) {
    if (stage == 1) {
      trapezoid = 0.5 * (b - a) * (Integrand(a, x) + Integrand(b, x));
    } else {
      const double spacing = (b - a) / static_cast<double>(points);
      double sum = 0.0;
      for (long i = 0; i < points; ++i) {
        sum += Integrand(a + (static_cast<double>(i) + 0.5) * spacing, x);
      }
      trapezoid = 0.5 * (trapezoid + (b - a) * sum / static_cast<double>(points));
      points *= 2;
    }
    simpson = (4.0 * trapezoid - previousTrapezoid) / 3.0;
    if (std::abs(simpson - previousSimpson) < 1e-5 * std::abs(previousSimpson)) break;
    previousSimpson = simpson;
    previousTrapezoid = trapezoid;
  }
  return simpson;
}

}  // namespace zan
