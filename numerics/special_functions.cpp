#include "numerics/special_functions.h"

#include <cmath>
#include <cstdlib>

namespace zan {

double IntPower(int n, double x) {
  double result = 1.0;
  // Count in unsigned so that n = INT_MIN has a magnitude.
  unsigned count = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  for (; count > 0; --count) result *= x;
  return n < 0 ? 1.0 / result : result;
}

double Power(double x, double y) {
  if (x > 0.0) return std::exp(y * std::log(x));
  if (x == 0.0) return 0.0;
  return std::exp(y * std::log(-x)) * std::cos(kPi * y);
}

double GammaInt(int n) {
  double factorial = 1.0;
  for (int k = 2; k < n; ++k) factorial *= k;
  return factorial;
}

double Cosh(double x) { return 0.5 * (std::exp(x) + std::exp(-x)); }
double Sinh(double x) { return 0.5 * (std::exp(x) - std::exp(-x)); }
double Tan(double x) { return std::sin(x) / std::cos(x); }

double Sinc(double x) { return std::abs(x) < 1e-10 ? 1.0 : std::sin(x) / x; }

double ArcSin(double x) {
  if (std::abs(x) >= 1.0) return x > 0.0 ? 0.5 * kPi : -0.5 * kPi;
  return std::atan(x / std::sqrt(1.0 - x * x));
}

double Angle(double x, double y) {
  if (std::abs(x) < 1e-12) return y > 0.0 ? 0.5 * kPi : 1.5 * kPi;
  const double a = std::atan(std::abs(y / x));
  if (x >= 0.0) return y >= 0.0 ? a : kTwoPi - a;
  return y > 0.0 ? kPi - a : kPi + a;
}

DecimalSplit SplitDecimal(double x) {
  DecimalSplit split;
  if (x == 0.0 || !std::isfinite(x)) {
    split.mantissa = x;
    return split;
  }
  split.exponent = static_cast<int>(std::trunc(std::log10(std::abs(x))));
  split.mantissa = x / std::pow(10.0, split.exponent);
  if (std::abs(x) < 1.0) {
    --split.exponent;
    split.mantissa *= 10.0;
  }
  // The logarithm of an exact power of ten below 1 (0.1, 0.01, ...) truncates to the
  // decade itself, and log10 may round across a decade boundary: bring the mantissa
  // back into [1, 10) so that the same digits always give the same mantissa.
  if (std::abs(split.mantissa) >= 10.0) {
    ++split.exponent;
    split.mantissa /= 10.0;
  } else if (std::abs(split.mantissa) < 1.0) {
    --split.exponent;
    split.mantissa *= 10.0;
  }
  return split;
}

double NiceCeil(double x) {
  if (!std::isfinite(x)) return x;
  const DecimalSplit split = SplitDecimal(std::abs(x));
  double nice = 10.0;
  if (split.mantissa <= 2.0) {
    nice = 2.0;
  } else if (split.mantissa <= 5.0) {
    nice = 5.0;
  }
  const double result = nice * std::pow(10.0, split.exponent);
  return x < 0.0 ? -result : result;
}

}  // namespace zan
