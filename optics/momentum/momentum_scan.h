// Optics as a function of the momentum deviation: a scan of dp/p over a symmetric range with
// the closed orbit, the periodic solution and the lattice parameters at every momentum, the 18
// quantities kept per point, and polynomial fits to them.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

inline constexpr int kMomentumQuantityCount = 18;

struct MomentumQuantityInfo {
  std::string_view name;
  std::string_view unit;  // label after the name, e.g. " [m]"
  double factor;          // display value = factor * internal SI value
  int decimals;           // of the text file
  std::array<int, 3> rgb;
};

// Index order of the values of a point.
enum MomentumQuantity : int {
  kMomQx, kMomQy, kMomBetaX, kMomBetaY, kMomAlphaX, kMomAlphaY, kMomDisp, kMomDispP, kMomX,
  kMomXP, kMomJx, kMomEmittX, kMomUloss, kMomEspread, kMomDpath, kMomDQx, kMomDQy, kMomAmpX
};

inline constexpr std::array<int, 3> kMomBlue{0, 0, 255}, kMomRed{255, 0, 0},
    kMomGreen{0, 128, 0}, kMomPurple{128, 0, 128}, kMomTeal{0, 128, 128};

inline constexpr std::array<MomentumQuantityInfo, kMomentumQuantityCount> kMomentumQuantities{{
    {"QX", "", 1.0, 4, kMomBlue},
    {"QY", "", 1.0, 4, kMomRed},
    {"BetaX", " [m]", 1.0, 3, kMomBlue},
    {"BetaY", " [m]", 1.0, 3, kMomRed},
    {"AlphaX", " [rad]", 1.0, 4, kMomBlue},
    {"AlphaY", " [rad]", 1.0, 4, kMomRed},
    {"Disp.", " [m]", 1.0, 4, kMomGreen},
    {"Disp.'", " [rad]", 1.0, 4, kMomGreen},
    {"X", " [mm]", 1000.0, 4, kMomBlue},
    {"X'", " [mrad]", 1000.0, 4, kMomBlue},
    {"JX", "", 1.0, 6, kMomPurple},
    {"EmittX", " [nm rad]", 1e9, 3, kMomPurple},
    {"Uloss", " [keV]", 0.001, 2, kMomPurple},
    {"Espread", " [%]", 100.0, 3, kMomPurple},
    {"Dpath", " [mm]", 1000.0, 4, kMomTeal},
    {"dQX", "", 1.0, 6, kMomBlue},
    {"dQY", "", 1.0, 6, kMomRed},
    {"AmpX", "[nm rad]", 1e9, 3, kMomBlue},
}};

inline constexpr int kMaxMomentumFitOrder = 12;

struct MomentumScanOptions {
  double rangePercent = 3.0;  // dp/p from -range to +range [%]
  int steps = 50;
  bool periodic = true;         // closed orbit and periodic solution at every momentum
  bool nonlinearKicks = true;   // sextupole and multipole kicks act on the orbit
  int threads = 0;              // 0: all cores
};

// Number of points of a scan: always odd, at least 3.
inline int MomentumPointCount(int steps) { return 2 * (steps / 2 > 1 ? steps / 2 : 1) + 1; }

// The on-momentum state every scan starts from.
struct MomentumReference {
  bool periodic = false;  // a periodic solution exists at dp/p = 0
  double qx0 = 0.0, qy0 = 0.0;        // ring tunes
  double beta0 = 1.0, alpha0 = 0.0;   // horizontal start values
  std::array<double, 4> dispersion0{};  // eta_x, eta_x', eta_y, eta_y' at the start
  std::array<double, 4> orbit0{};       // x, x', y, y' at the start
};

using MomentumValues = std::array<double, kMomentumQuantityCount>;

struct MomentumScan {
  MomentumScanOptions options;
  MomentumReference reference;
  std::vector<double> dppPercent;     // per point, from -range to +range
  std::vector<char> valid;            // per point
  std::vector<MomentumValues> values;  // per point, display units
  bool stopped = false;                // the stop flag ended the scan early
};

// Called after each point with (points done, total); from any thread.
using MomentumProgress = std::function<void(int, int)>;

// Step 1: the on-momentum closed orbit and periodic solution (with options.periodic), the ring
// tunes and start values. Switches options.periodic off when no periodic solution exists.
MomentumReference MomentumReferenceRun(LatticeModel& model, MomentumScanOptions& options);

// Step 2: the scan with a given reference. Points are independent chains outward from dp/p = 0
// on each side (the closed-orbit search of a point starts from the previous point's orbit on its
// side); the two sides run on separate threads when options.threads allows, each with its own
// copy of the model and optics state, so the results do not depend on the thread count. The
// model is left in its on-momentum state. A set stop flag ends each side after its current
// point; the remaining points are invalid.
void RunMomentumScanPoints(MomentumScan& scan, LatticeModel& model,
                           const std::atomic<bool>* stop = nullptr,
                           const MomentumProgress& progress = {});

// Both steps: reference run, then the points.
MomentumScan RunMomentumScan(LatticeModel& model, const MomentumScanOptions& options,
                             const std::atomic<bool>* stop = nullptr,
                             const MomentumProgress& progress = {});

// Points with a closed orbit and periodic solution.
int ValidMomentumPoints(const MomentumScan& scan);

// Empty, or why no polynomial of the order (clamped to 0..12) can be fitted over the scan's
// valid points: an order needs at least order + 1 of them. The text the window, the command and
// the module show.
std::string MomentumFitProblem(const MomentumScan& scan, int order);

// Empty, or why a scan of `points` points can never give a fit of the order (a usage error).
std::string MomentumFitOrderProblem(int order, int points);

// Least-squares polynomial of the given order (clamped to 0..12) of quantity q minus
// `reference` (per point, or empty for none) over the valid points, in display units with dp/p
// in %. Empty when there are fewer than order + 1 valid points (MomentumFitProblem says so).
std::vector<double> FitMomentumQuantity(const MomentumScan& scan, int q, int order,
                                        const std::vector<double>& reference = {});

// Coefficients in display units and dp/p [%] converted to SI units with dp/p as a fraction:
// c_k 100^k / factor.
std::vector<double> FitToSi(const std::vector<double>& coefficients, int q);

// The name of quantity q among its SI values (JSON, Python): the window's name, with the unit
// appended where the SI value is not in an SI unit (the energy loss per turn, in eV).
std::string SiName(int q);

// The values of quantity q at every point in SI units; NaN at the points without solution.
std::vector<double> SiValues(const MomentumScan& scan, int q);

}  // namespace zan
