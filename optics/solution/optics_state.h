// The state of the linear optics while a pass walks through the lattice: element and
// accumulated transfer matrices, Twiss matrices and dispersion at the start, entry and exit of
// the element being applied, the orbit, and the accumulators (phase, chromaticity, radiation
// integrals, path length). A plain value: several passes may run side by side on copies.
//
// Coordinates (x [m], x' [rad], y [m], y' [rad], delta = dp/p). A Twiss matrix holds
// (0,0) = beta_x, (0,1) = (1,0) = -alpha_x, (1,1) = gamma_x and likewise the vertical block
// (2..3, 2..3); a dispersion vector is (Dx, Dx', Dy, Dy', 1).
#pragma once

#include <string>
#include <vector>

#include "core/settings/diag_file.h"
#include "numerics/matrix5.h"

namespace zan {

// What a pass computes besides the matrices and the orbit; a bit set.
enum PropagationFlags : int {
  kPropagateOptics = 1,              // Twiss, dispersion and phase after each element
  kPropagateChromaticity = 2,        // natural chromaticity contributions
  kPropagateRadiationIntegrals = 4,  // synchrotron radiation integrals
  kPropagatePathLength = 8,          // path-length difference of the orbit
  kPropagateOrbit = 16,              // misalignments and corrector kicks act on the orbit
  // With kPropagateOptics: Twiss and dispersion only, the phase advance left out. For passes
  // that show beta and dispersion at many points (the plot's sampling inside elements), where
  // the two arc sines per step of the phase are most of the work.
  kPropagateWithoutPhase = 32,
};
inline constexpr bool HasFlag(int flags, int flag) { return (flags & flag) != 0; }

// An orbit with |x| + |y| beyond this [m] is lost; the following elements are skipped.
inline constexpr double kLostOrbitLimit = 1000.0;
inline constexpr int kMaxPhotonBeams = 20;
inline constexpr double kSpeedOfLight = 299792458.0;  // [m/s]

// Optics at a PhotonBeam element that asked to be recorded (SNAP = 1).
struct PhotonBeamRecordEntry {
  std::string name;  // at most 15 characters
  double betax = 0.0, betay = 0.0, etax = 0.0;
};

struct RadiationIntegralSums {
  double i1 = 0.0, i2 = 0.0, i3 = 0.0, i4 = 0.0, i5 = 0.0;
  double ibeta = 0.0;  // integral of beta_y |h|^3 ds (vertical emittance limit)
};

struct OpticsState {
  // Switches of the maps: sextupole and multipole kicks on the orbit (and with them the
  // sextupole chromaticity), and pulsed kickers. Both off by default.
  bool nonlinearKicks = false;
  bool kickerOn = false;
  // Receives the kicker trace lines (the diagnostics file); null = no trace.
  TraceSink* diagnostics = nullptr;

  Matrix5 elementMatrix = Matrix5::Identity();      // E, the element being applied
  Matrix5 accumulatedMatrix = Matrix5::Identity();  // M = E_n ... E_1, uncoupled product
  Matrix5 coupledTransferMatrix = Matrix5::Identity();      // full product including solenoid rotations

  Matrix5 startTwiss = Matrix5::Identity();  // B0
  Matrix5 twiss = Matrix5::Identity();       // B, at the entry of the element being applied
  Matrix5 exitTwiss = Matrix5::Identity();   // B1 = M B0 M^T
  Vector5 startDispersion{{0, 0, 0, 0, 1}};  // D0
  Vector5 dispersion{{0, 0, 0, 0, 1}};       // D, at the element entry
  Vector5 exitDispersion{{0, 0, 0, 0, 1}};   // D1 = M D0
  Vector5 orbitIn;   // component 4 is the momentum deviation of the run
  Vector5 orbitOut;

  double s = 0.0;            // path length since the start of the pass [m]
  double angleSum = 0.0;     // sum of bending angles of Bending and Combined elements [rad]
  double absAngleSum = 0.0;  // sum of their absolute values
  long double phaseX = 0.0L, phaseY = 0.0L;  // phase advance [2 pi]
  double chromX = 0.0, chromY = 0.0;
  RadiationIntegralSums rad;
  double pathLength = 0.0;  // path-length difference of the orbit, Delta C [m]
  bool lostOrbit = false;
  std::vector<PhotonBeamRecordEntry> photonBeamTable;  // at most kMaxPhotonBeams
};

// Twiss matrix of both planes from beta and alpha.
Matrix5 MakeTwissMatrix(double betax, double alphax, double betay, double alphay);

inline double BetaX(const Matrix5& b) { return b(0, 0); }
inline double AlphaX(const Matrix5& b) { return -b(0, 1); }
inline double GammaX(const Matrix5& b) { return b(1, 1); }
inline double BetaY(const Matrix5& b) { return b(2, 2); }
inline double AlphaY(const Matrix5& b) { return -b(2, 3); }
inline double GammaY(const Matrix5& b) { return b(3, 3); }

// Chromatic invariant H = gamma D^2 + 2 alpha D D' + beta D'^2 of the horizontal plane.
inline double CurlyH(const Matrix5& b, double d, double dp) {
  return GammaX(b) * d * d + 2.0 * AlphaX(b) * d * dp + BetaX(b) * dp * dp;
}

}  // namespace zan
