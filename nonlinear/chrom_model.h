// Resonance driving terms, tune shifts with amplitude and chromaticities of a periodic lattice
// as polynomials of the sextupole and octupole family strengths.
//
// Two stages: `ChromInit` walks the lattice once with the linear optics, collects the thin
// sextupole kicks (kick points), octupoles and decapoles, integrates the natural chromatic
// terms of the gradients and fills per family and per pair of families the coefficients per
// unit strength. `EvaluateTerms` then forms the 26 terms from the current strengths only:
// linear in them for the first-order terms, quadratic for the tune shifts and second-order
// terms. It reads no optics and allocates nothing, so an optimiser may call it at will.
//
// Strengths: a sextupole family's slice strength s = b3L of one kick (kick dx' = -s (x^2 - y^2));
// an octupole's b4L (kick dx' = -b4L (x^3 - 3 x y^2)). Phases in radians from the lattice start.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/settings/settings.h"
#include "core/text/log.h"
#include "nonlinear/chrom_terms.h"
#include "nonlinear/period_factor.h"
#include "optics/solution/optics_state.h"

namespace zan {

// The options of the term evaluation (the design window's check boxes) and the targets of the
// real terms, with the defaults of the settings.
struct ChromOptions {
  bool inc2q = true;    // first-order chromatic terms 7..9 from the sextupoles
  bool incqxx = true;   // tune shifts with amplitude 12..14
  bool inccr2 = false;  // chromaticities 0, 1, 10, 11, 23, 24 from the off-momentum fit
  bool incoct = false;  // second-order terms 15..22
  bool vectorSum = true;  // 15..22: sextupole plus octupole part as vectors, else |X| + |Y|
  double dpnd = 1e-5;   // momentum step of the chromaticity fit (fraction)
  // Targets of the real terms (ring values); the others are unused.
  std::array<double, kChromTermCount> targets{};
};

// The options as the chrom settings hold them.
ChromOptions ChromOptionsFromSettings(const SettingsStore& settings);

// The display colour number `count` (0, 1, ...) of the 12-colour cycle of families and terms,
// 0xRRGGBB.
std::uint32_t FamilyCycleColour(int count);

// One thin sextupole kick, in lattice order.
struct KickPoint {
  int family = 0;
  double sqrtBetaX = 0.0, sqrtBetaY = 0.0;
  double dispersion = 0.0;
  double phiX = 0.0, phiY = 0.0;  // [rad] from the lattice start
};

using FirstOrderCoefficients = std::array<Cplx, kFirstOrderTerms>;

// A Sextupole or Combined element of the lattice with its kicks.
struct SextFamily {
  int element = -1;           // index into latticeElements
  double sliceStrength = 0.0;  // b3L of one kick [1/m2]
  double totalStrength = 0.0;  // slices * sliceStrength
  int slices = 1;
  std::uint32_t rgb = 0;  // display colour 0xRRGGBB
  bool locked = false, shown = true, off = false;
  std::vector<int> kickPoints;  // indices into ChromModel::kicks, in lattice order
  FirstOrderCoefficients unitOnePeriod{};  // terms 0..9 per unit slice strength, one period
  FirstOrderCoefficients unit{};           // the same times the period factors
  // Linear chromaticity per unit slice strength of one period (sum of beta D / 2 pi).
  double chromX = 0.0, chromY = 0.0;
};

// Pair (f, g) of sextupole families: coefficients per unit s_f s_g.
struct PairCoefficients {
  // Terms 12..14 (one period, real) and 15..22 (ring, with the period and pair factors).
  double tuneShift[3] = {0.0, 0.0, 0.0};
  std::array<Cplx, kSecondOrderTerms> secondOrder{};
  // Per pair-table row: ordered sum (S< - S>)/D and full sum (S< + S> + S=)/D of one period.
  std::array<Cplx, kPairRowCount> ordered{}, full{};
};

// An octupole (Multipole of order 4); further occurrences of the element add to it.
struct OctFamily {
  int element = -1;
  double strength = 0.0, reference = 0.0;  // b4L [1/m3]
  int occurrences = 0;
  std::uint32_t rgb = 0;
  bool flag = false;
  // Per unit b4L: terms 10..14 (real) and 15..22 of one period, and the ring values.
  std::array<double, 5> realOnePeriod{}, real{};
  std::array<Cplx, kSecondOrderTerms> secondOnePeriod{}, second{};
};

// A decapole (Multipole of order 5): shown for manual adjustment, no term depends on it.
struct DecFamily {
  int element = -1;
  double strength = 0.0;
  double spare[2] = {0.0, 0.0};
  std::uint32_t rgb = 0;
};

// Coefficients of the chromaticity fit through dp/p = -3, -1, 1, 3 times dpnd (one period;
// the ring values are P times these): the one-period tune change
// dQ(dp) = c0 + c1 dp + c2 dp^2 + c3 dp^3, and the path-length change likewise.
struct ChromaticityFit {
  bool valid = false;
  std::array<double, 4> x{}, y{}, pathLength{};
  // The analytic one-period linear chromaticity at the strengths of the fit, so that terms
  // 0 and 1 follow later strength changes to first order until the next fit.
  double linearX = 0.0, linearY = 0.0;
};

struct ChromModel {
  ChromOptions options;
  int periods = 1;  // P used by the period factors
  std::vector<SextFamily> families;
  std::vector<KickPoint> kicks;
  std::vector<PairCoefficients> pairs;  // families^2, index f * families + g
  std::vector<OctFamily> octupoles;
  std::vector<DecFamily> decapoles;
  int combinedFamilies = 0;

  // Natural (gradient) parts of h20001, h00201, h10002: one period and ring.
  std::array<Cplx, 3> naturalOnePeriod{}, natural{};
  double naturalChromX = 0.0, naturalChromY = 0.0;  // one period
  double qx = 0.0, qy = 0.0;                        // one-period tunes
  bool periodicFound = false;
  // Start optics of the walk (periodic solution at dp/p = 0).
  TwissValues start;
  OrbitValues startOrbit;

  ChromaticityFit fit;
  std::array<Cplx, kChromTermCount> terms{};
};

// Set-up: reads nothing but the model and the options; logs its progress to `log` and the
// octupole lines to `trace` (may be null). Sets P = NPER. Runs the chromaticity fit when
// options.inccr2 is on.
void ChromInit(ChromModel& chrom, LatticeModel& model, const ChromOptions& options,
               MessageLog& log, TraceSink* trace);

// Recomputes the ring coefficients for P = p (0: resonance-denominator form).
void SetPeriods(ChromModel& chrom, int p);

// The 26 term values from the current strengths. Reads only the tables of `chrom`.
void EvaluateTerms(ChromModel& chrom);

// Analytic linear chromaticities of one period at the current strengths.
struct Chromaticity {
  double x = 0.0, y = 0.0;
};
Chromaticity LinearChromaticity(const ChromModel& chrom);

// Sets a family's slice strength and writes it into its element (Sextupole k = s N / L, or s
// when thin; Combined m = s N / L).
void SetFamilyStrength(ChromModel& chrom, LatticeModel& model, int family, double slice);

// Sets an octupole's b4L and writes it into its element.
void SetOctupoleStrength(ChromModel& chrom, LatticeModel& model, int octupole, double b4l);

// The off-momentum fit of the chromaticities (and path length) at the strengths of the
// elements: closed orbit and periodic solution at four momenta. Touches the optics; the
// caller runs it after strength changes when it wants terms 0, 1, 10, 11, 23, 24 from it.
// Returns false (and leaves the fit invalid) when a momentum has no periodic solution.
bool FitChromaticity(ChromModel& chrom, LatticeModel& model);

// Contributions of each kick point to a first-order term t (0..9), for the vector view:
// C_t N_f s_f sqrt(beta_x)^(j+k) sqrt(beta_y)^(l+m) D^p at angle (j-k) phi_x + (l-m) phi_y
// (each slice drawn with its element's total strength). One value per kick point.
std::vector<Cplx> TermVectors(const ChromModel& chrom, int term);

}  // namespace zan
