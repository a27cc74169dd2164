// Element transfer maps: one function per element kind, each advancing an OpticsState across
// one element. A map builds the element matrix E (5x5 on x, x', y, y', dp/p), passes the orbit
// (with its thin nonlinear kicks and misalignments), accumulates M := E M, propagates Twiss,
// dispersion and phase when asked (kPropagateOptics), and adds its chromaticity, radiation
// integral and path-length contributions as the flags ask.
//
// Conventions: lengths in m, gradients k in 1/m2 with k > 0 focusing horizontally, angles in
// rad, dpp the momentum deviation of the run; strengths are scaled by 1/(1 + dpp). Maps of
// magnets take the position's misalignment, applied only with kPropagateOrbit.
#pragma once

#include <string_view>

#include "core/model/lattice_model.h"
#include "optics/maps/misalignment.h"
#include "optics/solution/optics_state.h"

namespace zan {

// Field-free region: E(0,1) = E(2,3) = L. No chromaticity, no radiation.
void DriftMap(OpticsState& st, int flags, double length);

// Thin lens E = 1 + r21 e(1,0) + r43 e(3,2) + r26 e(1,4); no phase advance.
void ThinLensMap(OpticsState& st, int flags, double r21, double r43, double r26);

// Pole-face focusing at a bend edge of angle `edge` [rad] with the fringe integrals k1, k2 over
// the full gap [m]; rho the bend radius at the momentum of the run. Horizontal r21 = tan(T)/rho;
// vertical -tan(T - psi)/rho with the fringe correction psi. With kPropagateRadiationIntegrals
// the edge adds -D h^2 tan(T) to I4 (h = 1/rho, D the dispersion at the edge): the hard-edge
// field falls off inside the edge, which changes the damping partition of rectangular bends.
void EdgeMap(OpticsState& st, int flags, double k2, double k1, double gap, double edge,
             double rho);

// Thick quadrupole of gradient k: cos-like in the focusing plane, cosh-like in the other.
// k = 0 is a drift.
void QuadrupoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double k,
                   double length);

// Solenoid: focusing K = ks/(1 + dpp)^2 in both planes for M, orbit and optics; the coupled
// matrix also gets the rotation by sqrt(|K|) L. ks = 0 is a drift.
void SolenoidMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double ks,
                 double length);

// Sector bend with gradient, entry and exit edges (swapped for orientation < 1), fringe
// fields, chromaticity and radiation integrals of the body. A bend of angle 0 (or length 0,
// which has no radius) is a quadrupole of the same k and L.
void BendMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
             const BendingParams& bend, double length, int orientation);

// Combined-function bend with a sextupole component m, in N bend slices with thin kicks.
void CombinedMap(OpticsState& st, int flags, const Misalignment& mis, int orientation, double dpp,
                 const CombinedParams& combined, double length);

// Thin sextupole kick of integrated strength c = m l [1/m2] on the orbit, its linearised
// feed-down in M, and its chromaticity. Does nothing while nonlinear kicks are off.
void SextupoleOrbitKick(OpticsState& st, int flags, double dpp, double c);

// Sextupole of strength m [1/m3] in N drift-kick slices; L = 0: a thin kick of strength m [1/m2].
void SextupoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double m,
                  int slices, double length);

// Thin 2n-pole of integrated strength k [m^(1-n)]: n <= 1 a dipole kick, else the kick
// k (x + iy)^(n-1) and its linearised gradient. A zero-length drift while kicks are off.
void MultipoleMap(OpticsState& st, int flags, const Misalignment& mis, double dpp, double k,
                  int order);

// Pulsed kicker: half drift, a half-sine pulse of length T [s] seen at arrival time `time`
// [s] with transverse profile sin(pi x / (2 X))^(N-1), half drift. A drift while kickers are off.
void KickerMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
               const KickerParams& kicker, double length, double time);

// Undulator as a sequence of hard-edge poles (drift, bend, drift), with its own radiation
// integrals from the pole integrals F1, F2, F3; brho the magnetic rigidity [T m].
void UndulatorMap(OpticsState& st, int flags, const Misalignment& mis, double dpp,
                  const UndulatorParams& undulator, double length, double brho);

// Corrector kicks [rad], with kPropagateOrbit only.
void HCorrectorKick(OpticsState& st, int flags, double dpp, double kick);
void VCorrectorKick(OpticsState& st, int flags, double dpp, double kick);

// Records beta and dispersion at a PhotonBeam element that asks for it (snap = 1).
void PhotonBeamRecord(OpticsState& st, int flags, std::string_view name, int snap);

}  // namespace zan
