// Targets of the momentum scan: polynomials in dp/p that chosen quantities should follow, their
// weighted least-squares penalty, and the plot modes that show the quantities.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "optics/momentum/momentum_scan.h"

namespace zan {

inline constexpr int kMomentumTargetCoefficients = 13;  // A0 .. A12
inline constexpr int kMomentumRows = 5;                 // rows of the optimisation set

struct MomentumPlotMode {
  std::string_view name;
  int pos;
  int sec;  // -1: none
};

inline constexpr int kMomentumPlotModeCount = 20;
inline constexpr std::array<MomentumPlotMode, kMomentumPlotModeCount> kMomentumPlotModes{{
    {"dQX,dQY", kMomDQx, kMomDQy}, {"QX,QY", kMomQx, kMomQy}, {"QX", kMomQx, -1},
    {"QY", kMomQy, -1}, {"BetaX", kMomBetaX, -1}, {"BetaY", kMomBetaY, -1},
    {"BetaX,Y", kMomBetaX, kMomBetaY}, {"AlphaX", kMomAlphaX, -1}, {"AlphaY", kMomAlphaY, -1},
    {"AlphaX,Y", kMomAlphaX, kMomAlphaY}, {"Disp.", kMomDisp, -1}, {"Disp.'", kMomDispP, -1},
    {"X", kMomX, -1}, {"X'", kMomXP, -1}, {"AmpX", kMomAmpX, -1}, {"JX", kMomJx, -1},
    {"EmittX", kMomEmittX, -1}, {"Uloss", kMomUloss, -1}, {"Espread", kMomEspread, -1},
    {"Dpath", kMomDpath, -1},
}};

struct MomentumTargets {
  // Per quantity: A0..A12 in display units with dp/p in %.
  std::array<std::array<double, kMomentumTargetCoefficients>, kMomentumQuantityCount> coefficients{};
  std::array<double, kMomentumQuantityCount> weight;
  std::array<double, kMomentumQuantityCount> penalty{};
  double total = 0.0;
  std::array<int, kMomentumRows> rows;  // quantity indices of the optimisation set, -1 empty

  MomentumTargets() {
    weight.fill(1.0);
    rows.fill(-1);
  }
  bool InSet(int q) const;
};

// Checking a quantity inserts it at the first row (the last row's quantity drops out when all
// are filled; it is returned, else -1); unchecking removes its row and closes the gap.
int CheckQuantity(MomentumTargets& t, int q, bool on);

// A0 of every quantity := its value at dp/p = 0 (when that point is valid).
void SetTargetOrigins(MomentumTargets& t, const MomentumScan& scan);

// Target of quantity q at every point: sum_k A_k dp^k, k = 0..order (dp in %), Horner's rule.
std::vector<double> TargetValues(const MomentumTargets& t, const MomentumScan& scan, int q, int order);

// penalty_q = w_q sum over valid points (target - value)^2 / (valid / points) for the set;
// total = their sum.
void ComputePenalties(MomentumTargets& t, const MomentumScan& scan, int order);

}  // namespace zan
