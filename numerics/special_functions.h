// Elementary and special functions used throughout ZAN, with the exact conventions the
// optics and the windows rely on (angles in [0, 2 pi), real powers of negative numbers,
// "nice" step sizes for knobs).
#pragma once

namespace zan {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// x^n by repeated multiplication; n < 0 gives the reciprocal of x^|n|, n = 0 gives 1.
double IntPower(int n, double x);

// Real power: exp(y ln x) for x > 0, 0 for x = 0 (any y), and for x < 0 the real part of
// the principal power, |x|^y cos(pi y). Power(-8, 1/3) = 2 cos(pi/3) = 1.
double Power(double x, double y);

// (n-1)! as a double: 1 * 2 * ... * (n-1); 1 for n <= 2. The 1/(n-1)! of a multipole of order n.
double GammaInt(int n);

double Cosh(double x);
double Sinh(double x);
double Tan(double x);

// sin x / x, exactly 1 for |x| < 1e-10.
double Sinc(double x);

// Arc sine that never fails: |x| >= 1 gives +-pi/2 with the sign of x.
double ArcSin(double x);

// Polar angle of the point (x, y) in [0, 2 pi). A point with |x| < 1e-12 lies on the
// vertical axis: pi/2 for y > 0, 3 pi/2 otherwise (the origin included).
double Angle(double x, double y);

// Decimal mantissa and exponent: x = mantissa * 10^exponent with |mantissa| in [1, 10).
// x = 0 gives mantissa 0, exponent 0.
struct DecimalSplit {
  double mantissa = 0.0;
  int exponent = 0;
};
DecimalSplit SplitDecimal(double x);

// Rounds |x| up to 2, 5 or 10 times a power of ten and keeps the sign; a mantissa of
// exactly 1 gives 2. Knob ranges and step sizes: NiceCeil(0.3) = 0.5, NiceCeil(-7) = -10.
// NiceCeil(0) is 2 (mantissa 0 <= 2); callers use it on non-zero values.
double NiceCeil(double x);

}  // namespace zan
