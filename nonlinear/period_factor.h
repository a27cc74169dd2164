// Extension of one-period driving-term sums to a ring of P identical periods.
//
// A monomial of resonance r = nx Qx + ny Qy (one-period tunes) picks up e^(2 pi i r) per period,
// so the ring sum of a one-period sum h is h times sum_{k<P} e^(2 pi i k r) (`PeriodFactor`).
// Products of two monomials from different kicks (second-order terms) also need the sum over
// pairs of periods, which `PairFactor` gives. P = 0 selects the infinite-ring form with the
// resonance denominator 1/(1 - e^(2 pi i r)).
#pragma once

#include <complex>

namespace zan {

using Cplx = std::complex<double>;

// Sum over the P periods of a monomial with resonance orders (nx, ny) at one-period tunes
// (qx, qy). nx = ny = 0 gives P (1 for P = 0); P = 1 gives 1. Near an integer resonance
// (sin(pi r) below 1e-3) the finite sum is taken term by term, where it tends to P; the
// infinite ring (P = 0) on an exact resonance has no finite value and gives NaN.
Cplx PeriodFactor(int nx, int ny, double qx, double qy, int periods);

// The same for a resonance value r given directly, with `zeroOrder` when nx = ny = 0.
Cplx PeriodFactorOf(double r, bool zeroOrder, int periods);

// Pair factor G of two monomials of resonance values r1 (first, at the kick a) and r2 (second,
// at b): the ring value of an ordered double sum (pairs a before b minus b before a) is
// PeriodFactor(r1 + r2) times the one-period ordered sum plus G times the one-period full
// product sum, with G = sum over periods p < q of e^(2 pi i (p r1 + q r2)) minus the same over
// p > q. P = 1 gives 0. The closed form is used away from resonances, the explicit sum near
// them (finite P, sin t sin u sin(t + u) below 1e-3); P = 0 on a resonance gives NaN.
Cplx PairFactor(double r1, double r2, bool bothZeroOrder, int periods);

// The explicit sums over the periods, O(P), for checks and near resonances.
Cplx ExplicitPeriodSum(double r, int periods);
Cplx ExplicitPairSum(double r1, double r2, int periods);

}  // namespace zan
