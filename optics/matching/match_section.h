// The quantities optics matching aims at and the pass that measures them: the 18 targets
// (Twiss, dispersion and orbit at the matching point, the phase advances between start and
// matching point, and the first eight again at an intermediate point), and the section pass
// from the start to the matching point.
#pragma once

#include <array>
#include <string_view>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"

namespace zan {

inline constexpr int kMatchTargetCount = 18;
using MatchValues = std::array<double, kMatchTargetCount>;

// Index of a target in MatchValues (0-based; the window numbers them from 1).
enum MatchTargetIndex : int {
  kMatchBetaX = 0, kMatchAlphaX, kMatchBetaY, kMatchAlphaY, kMatchDisp, kMatchDispP,
  kMatchOrbitX, kMatchOrbitXP, kMatchTuneX, kMatchTuneY,
  kMatchMidBetaX, kMatchMidAlphaX, kMatchMidBetaY, kMatchMidAlphaY, kMatchMidDisp,
  kMatchMidDispP, kMatchMidOrbitX, kMatchMidOrbitXP,
};

struct MatchTargetInfo {
  std::string_view caption;    // check box caption
  std::string_view shortName;  // settings keys, files and the command line
  std::string_view unit;       // unit shown beside the value
};

inline constexpr std::array<MatchTargetInfo, kMatchTargetCount> kMatchTargets{{
    {"Beta X", "bxf", "m"},
    {"Alpha X", "axf", ""},
    {"Beta Y", "byf", "m"},
    {"Alpha Y", "ayf", ""},
    {"Dispersion", "disf", "m"},
    {"d Disp. / ds", "dipf", ""},
    {"Orbit X", "oxf", "mm"},
    {"Orbit X'", "oxpf", "mrad"},
    {"Tune X", "qx", "2pi"},
    {"Tune Y", "qy", "2pi"},
    {"mid Beta X", "bxi", "m"},
    {"mid Alpha X", "axi", ""},
    {"mid Beta Y", "byi", "m"},
    {"mid Alpha Y", "ayi", ""},
    {"mid Dispersion", "disi", "m"},
    {"mid d Disp. / ds", "dipi", ""},
    {"mid Orbit X", "oxi", "mm"},
    {"mid Orbit X'", "oxpi", "mrad"},
}};

// Index of the target with this short name, -1 when there is none.
int MatchTargetByShortName(std::string_view shortName);

// How the start values of a matching pass are found.
enum class MatchStartKind { kInitial, kFinal, kPeriodic, kSymmetric, kMarker };

struct MatchPoints {
  MatchStartKind startKind = MatchStartKind::kInitial;
  int start = 0;  // lattice position of the start (0 for periodic and symmetric starts)
  int match = 0;  // lattice position of the matching point
  int mid = -1;   // intermediate position strictly between start and match, -1 none
  bool Solved() const {
    return startKind == MatchStartKind::kPeriodic || startKind == MatchStartKind::kSymmetric;
  }
};

// The 18 values after a pass (optics only, dp/p = 0) from the start values at points.start to
// points.match, backwards when the matching point lies before the start: beta, alpha,
// dispersion and its slope, 1000 x and 1000 x' at the matching point, the absolute phase
// advances [2 pi], and the first eight at the intermediate point (zeros when there is none).
// `st` is scratch state.
MatchValues PropagateSection(OpticsState& st, const LatticeModel& model, const MatchPoints& points);

}  // namespace zan
