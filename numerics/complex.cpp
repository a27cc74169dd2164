/*
 * Does arithmetic on pairs of doubles passed and returned by value; CPow works in polar form,
 * feeding CAbs and CArg into CPolar.
 */
#include "numerics/complex.h"

#include <cmath>

#include "numerics/special_functions.h"

namespace zan {

Complex CMake(double re, double im) { return {re, im}; }
Complex CAdd(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex CSub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex CMul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex CScale(Complex a, double s) { return {a.re * s, a.im * s}; }
double CAbs(Complex a) { return std::sqrt(a.re * a.re + a.im * a.im); }
double CArg(Complex a) { return Angle(a.re, a.im); }
Complex CPolar(double r, double phi) { return {r * std::cos(phi), r * std::sin(phi)}; }
// As CArg lies in [0, 2 pi), -i to the power 0.5 gets the angle 3 pi/4, not -pi/4.
Complex CPow(Complex a, double x) { return CPolar(Power(CAbs(a), x), x * CArg(a)); }

}  // namespace zan
