// Principal trajectories of a plane with constant focusing K [1/m2] (K > 0 focusing, K < 0
// defocusing, K = 0 straight) and the integrals the maps and radiation integrals need, written
// so that they are continuous in K down to 0: where the closed forms cancel (small |K| L^2)
// they are summed as power series in -K s^2, elsewhere taken from the trigonometric or
// hyperbolic closed forms. A weak bend
// (h^2 of 1e-9 1/m2) thus keeps its focusing instead of becoming a drift.
#pragma once

namespace zan {

// For j = 0..3, f_j(L) = sum over m >= 0 of (-K)^m L^(2m+j) / (2m+j)!, so that f_0 = C, f_1 = S,
// f_2 = (1 - C)/K, f_3 = (L - S)/K and the integral of f_j from 0 to L is f_(j+1).
double FocusingFunction(int j, double k, double length);

struct PrincipalTrajectories {
  double c = 1.0;                  // C(L): cos(q L) or cosh(q L), q = sqrt|K|
  double s = 0.0;                  // S(L): sin(q L)/q or sinh(q L)/q
  double oneMinusCOverK = 0.0;     // (1 - C)/K, the integral of S
  double lMinusSOverK = 0.0;       // (L - S)/K, the integral of (1 - C)/K
  double intC2 = 0.0, intS2 = 0.0, intSC = 0.0;  // integrals of C^2, S^2, S C
  double intF2 = 0.0;              // integral of ((1 - C)/K)^2
};

PrincipalTrajectories Principal(double k, double length);

}  // namespace zan
