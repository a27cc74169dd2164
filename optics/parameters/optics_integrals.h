// Closed-form integrals over one element that the maps add to the optics accumulators:
// beta integrals (chromaticity), dispersion and H integrals over a bend body (radiation
// integrals), the radiation of an orbit bent inside a quadrupole or sextupole, the path-length
// difference of the orbit, the phase advance across an element and the dispersion that an
// off-axis orbit produces in a gradient.
#pragma once

#include "numerics/matrix5.h"
#include "optics/solution/optics_state.h"

namespace zan {

// Integral of beta over length L in a plane of constant focusing K (K > 0 focusing; K = 0
// straight), from the entry Twiss beta0, alpha0, gamma0.
double BetaIntegral(double k, double length, double beta0, double alpha0, double gamma0);

// Integrals of the horizontal dispersion D and of H = gamma D^2 + 2 alpha D D' + beta D'^2
// over a bend body of curvature 1/rho (rho = rho at the momentum of the run) and horizontal
// focusing kx = 1/rho^2 + k, from the entry dispersion (d0, dp0) and Twiss.
struct BendBodyIntegrals {
  double intD = 0.0;
  double intH = 0.0;
};
BendBodyIntegrals BendBody(double kx, double rho, double length, double d0, double dp0,
                           double beta0, double alpha0, double gamma0);

// Path-length difference of the orbit through an element of length L with curvature h
// (geometry, not scaled by momentum) and gradient k: the integral of h x + x'^2/2 + y'^2/2,
// x and y following from the entry orbit (x, x', y, y', delta) under Kx = (h/(1+delta))^2 +
// k/(1+delta), Ky = -k/(1+delta), with the dispersive part delta h (1 - C(s))/Kx.
double PathLengthIntegral(const Vector5& entryOrbit, double k, double h, double length);

// Mean of H = gamma D^2 + 2 alpha D D' + beta D'^2 over an undulator pole of length lp and
// curvature h without focusing, entered after a drift of length ld, from the dispersion
// (d, dp) and the Twiss (beta, alpha, gamma) at the start of that drift.
double MeanPoleH(double d, double dp, double beta, double alpha, double gamma, double ld,
                 double lp, double h);

// Radiation integrals of an orbit bent by the angle change inside a quadrupole or sextupole of
// length L and gradient k [1/m2]: the bend radius follows from the orbit's x' change.
// Nothing for L <= 1 mm.
struct OrbitBendArgs {
  const Vector5& entryOrbit;
  const Vector5& exitOrbit;
  const Vector5& entryDispersion;
  const Vector5& exitDispersion;
  const Matrix5& entryTwiss;
  const Matrix5& exitTwiss;
  double k;
  double length;
};
void OrbitBendIntegrals(RadiationIntegralSums& rad, const OrbitBendArgs& args);

// Adds the phase advance of the element matrix E between the entry Twiss B and the exit
// Twiss B1 of the state to its phase accumulators (units of 2 pi).
void PhaseAdvance(OpticsState& st);

// The orbit's angle change delta = x'in - x'out across an element of gradient k acts as a
// distributed dipole kick; its chromatic part enters the dispersion column of E.
void AddOrbitInducedDispersion(Matrix5& e, double delta, double k, double length);

}  // namespace zan
