// One-dimensional model of a longitudinal-gradient bend (LGB): a dipole of given angle and
// length cut into slices of constant curvature. The horizontal beta function is propagated as
// in a drift (the bend's own focusing is neglected), the dispersion is integrated exactly over
// the piecewise-constant curvature, and the radiation integrals I2, I3, I5 are sums over the
// slices, each slice's share integrated exactly.
#pragma once

#include <vector>

namespace zan {

// What the start of the profile (s = 0) is.
enum class LgbMode {
  // A bend with D = D' = 0 at its entrance.
  kDispersionSuppressor = 0,
  // One half of a bend symmetric about its centre; s = 0 is the centre (alpha = 0, D' = 0).
  kHalfSymmetric = 1,
};

inline constexpr int kLgbMaxSlices = 22;
inline constexpr double kLgbCq = 3.84e-13;  // quantum constant [m]
// Energy radiated per turn: U0 = gamma^4 C_U I2 / phi [keV].
inline constexpr double kLgbCu = 6.031756697139941e-12;

// Constants derived from the beam energy, the angle and the length of the bend.
struct LgbConstants {
  double energy = 1.0;  // [GeV]
  double brho = 0.0;    // magnetic rigidity [T m]
  double gamma = 0.0;   // Lorentz factor
  double phi = 0.0;     // total angle [rad]
  double length = 0.0;  // [m]
  double h0 = 0.0;      // curvature of the homogeneous bend [1/m]
};
LgbConstants MakeLgbConstants(double energyGeV, double angleDeg, double length);

// Optics at s = 0.
struct LgbStart {
  double beta0 = 1.0, alpha0 = 0.0, d0 = 0.0, dp0 = 0.0;
};

// A field profile with its optics. b and ds have n entries, the boundary arrays n + 1.
struct LgbProfile {
  std::vector<double> b, ds;                    // curvature [1/m], slice length [m]
  std::vector<double> s, beta, alpha, d, dp;    // at the slice boundaries
  std::vector<double> u, v;                     // |b|^3 H at the start and end of each slice
  LgbStart start;
  double gammaT = 1.0;
  double i2 = 0.0, i3 = 0.0, i5 = 0.0;
  double emittance = 0.0;  // [m rad], iso-magnetic lattice of this bend
  double u0 = 0.0;         // radiated energy [keV]
  double sigmaE = 0.0;     // relative energy spread

  int Slices() const { return static_cast<int>(b.size()); }
};

// A profile of n slices of the homogeneous bend: b = h0, equal lengths.
LgbProfile HomogeneousLgbProfile(const LgbConstants& c, int n);

// Recomputes s from ds, then the optics and integrals from `start` (allocates nothing when the
// arrays have their sizes already).
void ComputeLgbOptics(LgbProfile& profile, const LgbConstants& c);

// Closed forms of the homogeneous bend at its optimum focusing in a mode.
struct LgbHomogeneousFigures {
  double i2 = 0.0, i5 = 0.0;
  double focusBeta = 0.0;   // beta at the centre (half bend) or at the waist (suppressor)
  double focusValue = 0.0;  // centre dispersion D_c (half bend) or waist position s* (suppressor)
  LgbStart start;
  double emittance = 0.0, u0 = 0.0, sigmaE = 0.0;
};
LgbHomogeneousFigures HomogeneousLgbFigures(const LgbConstants& c, LgbMode mode);

// Start optics of a mode from the focus beta and the focus value (D_c or s_f).
LgbStart LgbStartOf(LgbMode mode, double focusBeta, double focusValue);

}  // namespace zan
