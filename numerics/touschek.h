// The Touschek loss function C(x) of the momentum-acceptance parameter
// x = (delta_acc / (gamma sigma_x'))^2, which scales the Touschek scattering rate:
//   C(x) = integral over t in (0, 1] of (1/t - ln(1/t)/2 - 1) exp(-x/t) dt.
// It falls from ln(0.5772/x) - 1.5 at small x to nothing near x = 23.
#pragma once

namespace zan {

// Fast form: ln(0.5772/x) - 1.5 below x = 0.0013, a polynomial in ln x inside the
// exponential up to x = 10 (agrees with the integral to a few per cent), the integral above.
double TouschekC(double x);

// By numerical integration: the small-x form below x = 0.001, 1e-16 above x = 22.8, else
// Simpson's rule on the integral from t = 0.0434 x (where exp(-x/t) < 1e-10) to 1, refined
// until two successive estimates agree to 1e-5 relative (at most 20 stages).
double TouschekCIntegral(double x);

}  // namespace zan
