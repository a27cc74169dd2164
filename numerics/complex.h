// Complex numbers for resonance driving terms: a plain pair (real part, imaginary part)
// with the few operations the nonlinear optics needs. The argument follows Angle(),
// i.e. lies in [0, 2 pi), and powers are real powers of the principal value.
#pragma once

namespace zan {

struct Complex {
  double re = 0.0;
  double im = 0.0;
  bool operator==(const Complex&) const = default;
};

Complex CMake(double re, double im);
Complex CAdd(Complex a, Complex b);
Complex CSub(Complex a, Complex b);
Complex CMul(Complex a, Complex b);
Complex CScale(Complex a, double s);  // a * s for a real s
double CAbs(Complex a);               // modulus
double CArg(Complex a);               // Angle(re, im), in [0, 2 pi)
Complex CPolar(double r, double phi); // r cos phi + i r sin phi
// a^x for a real exponent: modulus Power(|a|, x), argument x * CArg(a).
Complex CPow(Complex a, double x);

}  // namespace zan
