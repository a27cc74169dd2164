// The closed formulas of the Touschek lifetime study: beam parameters scaled from the lattice
// summary to the chosen energy and coupling, the RF bucket, the linear momentum acceptance of
// a sample, the local Touschek loss rates and the residual-gas lifetimes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "optics/parameters/lattice_summary.h"
#include "optics/solution/optics_state.h"
#include "tracking/touschek/touschek_fields.h"

namespace zan {

inline constexpr double kElectronRestEnergy = 511003.37;        // [eV]
inline constexpr double kElectronRadius = 2.817938e-15;         // [m]
inline constexpr double kEightPiElectronCharge = 4.026740656304726e-18;  // 8 pi e [C]
// Local rate given to a sample without acceptance [1/(s m)].
inline constexpr double kNoAcceptanceRate = 1000.0;
// An acceptance below this counts as none.
inline constexpr double kSmallestAcceptance = 1e-10;
inline constexpr double kRateFloor = 1e-20;
// The Touschek loss formulas take a momentum acceptance of at most 100 %.
inline constexpr double kLargestTouschekAcceptance = 1.0;
// The bremsstrahlung formula's factor ln(1/delta - 0.625) is positive only below this bucket
// height (61.5 %); at it the formula's loss rate reaches zero.
inline constexpr double kLargestBremsstrahlungAcceptance = 1.0 / 1.625;

struct TouschekBeam {
  double energy = 0.0;       // E [eV]
  double gamma = 1.0;
  double circumference = 0.0;
  double energyLoss = 0.0;   // U0 [eV]
  double sigmaDelta = 0.0;
  double emitX = 0.0, emitY = 0.0;  // [m rad]
  double charge = 0.0;       // bunch charge [C]
  double voltage = 0.0;      // [V]
  double harmonic = 1.0;
  double alphaC = 0.0;       // momentum compaction
  // RF: rms bunch length [m], bucket height (fraction) and synchrotron tune.
  double sigmaS = 0.0, deltaRf = 0.0, nus = 0.0;
  double kT = 0.0;           // Touschek constant K_T
};

// Beam, RF and Touschek constant from the lattice summary (at `latticeEnergy` [GeV]) and the inputs.
TouschekBeam ComputeTouschekBeam(const LatticeSummary& summary, double latticeEnergy,
                                 const TouschekInputs& inputs);

// Why the RF makes no stable bucket for energy loss u0 [eV], voltage v [V] and momentum
// compaction alpha: the voltage not above the loss, no loss (no bends), or alpha = 0. Empty
// when there is a bucket.
std::string RfBucketProblem(double u0, double v, double alpha);

// Bucket height, bunch length and synchrotron tune for energy loss u0 and voltage v [eV, V],
// energy e [eV], momentum compaction alpha, harmonic h, circumference c [m] and energy spread.
void RfBucket(double u0, double v, double e, double alpha, double h, double c, double sigmaDelta,
              double& sigmaS, double& deltaRf, double& nus);

// Optics at a lattice element for the linear acceptance: its horizontal aperture [mm] and the
// beta function and dispersion at its position.
struct ApertureOptics {
  double apertureX = 0.0;
  double betax = 0.0;
  double etax = 0.0;
};

// Linear momentum acceptance (a fraction) of a sample with invariant H: the smallest
// a / (sqrt(H beta) + |eta|) over the elements, starting from 1e6 mm. Elements without a
// horizontal aperture (0 or less) set no limit, as in the loss test of tracking.
double LinearMomentumAcceptance(double curlyH, const std::vector<ApertureOptics>& elements);

// Horizontal divergence sqrt(sigma_delta^2 emit_x H + emit_x^2)/sigma_x of a sample.
double TouschekDivergence(double sigmaDelta, double emitX, double curlyH, double sigmaX);

// zeta = (delta/(gamma sigma'x))^2.
double TouschekZeta(double delta, double gamma, double divergence);

// Local rate with the same acceptance delta on both sides: C(zeta) K_T/(delta^2 V sigma'x)
// + 1e-20, or 1000 below an acceptance of 1e-10.
double TouschekRateLinear(double delta, double kT, double gamma, double volume, double divergence);

// Local rate with its own acceptance on each side:
// K_T/(2 V sigma'x) (C(zeta+)/delta+^2 + C(zeta-)/delta-^2) + 1e-20, or 1000 when either
// side is below 1e-10.
double TouschekRateSides(double deltaPos, double deltaNeg, double kT, double gamma, double volume,
                         double divergence);

// Residual-gas lifetimes [s] for atomic number z, atoms per molecule n, pressure p [Pa]:
// elastic scattering with the factor F_el = <beta_y>/min(a_y^2/beta_y), and bremsstrahlung
// with the bucket height deltaRf (1e-12 s without bucket; nothing from the bucket height
// kLargestBremsstrahlungAcceptance on, where the formula ends).
double GasElasticLifetime(double gamma, double elasticFactor, int z, int n, double pressure);
std::optional<double> GasBremsstrahlungLifetime(double deltaRf, int z, int n, double pressure);

}  // namespace zan
