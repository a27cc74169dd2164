#include "optics/matching/match_section.h"

#include <algorithm>
#include <cmath>

#include "optics/maps/apply_element.h"
#include "optics/output/optics_table.h"
#include "optics/solution/propagation.h"

namespace zan {

int MatchTargetByShortName(std::string_view shortName) {
  for (int i = 0; i < kMatchTargetCount; ++i) {
    if (kMatchTargets[static_cast<size_t>(i)].shortName == shortName) return i;
  }
  return -1;
}

namespace {

// The eight point values of the state's exit row, from offset `first` on. A backward pass
// measures slopes and alphas against the direction of travel: `sign` -1 turns them back.
void StorePoint(const OpticsState& st, double sign, MatchValues& y, int first) {
  const OpticsRow r = MakeOpticsRow(st);
  const size_t f = static_cast<size_t>(first);
  y[f + 0] = r[kRowBetaX];
  y[f + 1] = sign * r[kRowAlphaX];
  y[f + 2] = r[kRowBetaY];
  y[f + 3] = sign * r[kRowAlphaY];
  y[f + 4] = r[kRowEtaX];
  y[f + 5] = sign * r[kRowEtaXP];
  y[f + 6] = 1000.0 * r[kRowOrbitX];
  y[f + 7] = 1000.0 * sign * r[kRowOrbitXP];
}

}  // namespace

MatchValues PropagateSection(OpticsState& st, const LatticeModel& model, const MatchPoints& points) {
  MatchValues y{};
  const int n = model.LatticeCount();
  const int start = std::clamp(points.start, 0, n);
  const int match = std::clamp(points.match, 0, n);
  const bool forward = match >= start;
  const double sign = forward ? 1.0 : -1.0;
  SetStartConditions(st, model, start, forward ? 1 : -1);
  if (forward) {
    for (int j = start + 1; j <= match; ++j) {
      ApplyElement(st, model, j, kPropagateOptics, 0.0);
      if (j == points.mid) StorePoint(st, sign, y, kMatchMidBetaX);
    }
  } else {
    for (int j = start; j > match; --j) {
      // Reversed traversal: the element's exit edge comes first.
      ApplyElementOriented(st, model, j, -model.lattice[static_cast<size_t>(j)].orientation,
                           kPropagateOptics, 0.0);
      if (j - 1 == points.mid) StorePoint(st, sign, y, kMatchMidBetaX);
    }
  }
  StorePoint(st, sign, y, kMatchBetaX);
  y[kMatchTuneX] = std::abs(static_cast<double>(st.phaseX));
  y[kMatchTuneY] = std::abs(static_cast<double>(st.phaseY));
  return y;
}

}  // namespace zan
