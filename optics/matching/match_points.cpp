/*
 * Builds the entries offered for the start, matching and intermediate points, and turns the chosen
 * ones into the points a matching run uses. Fixed entries come first and the optics markers
 * follow, each carrying its lattice position. The final point is the lattice count at the time of
 * the call, so the lists must be rebuilt when the lattice changes.
 */
#include "optics/matching/match_points.h"

#include <algorithm>

#include "optics/solution/optics_run.h"

namespace zan {

namespace {

void AddMarkers(const LatticeModel& model, std::vector<MatchPointChoice>& choices) {
  for (int p : OpticsMarkerPositions(model)) {
    choices.push_back({model.lattice[static_cast<size_t>(p)].name, p, MatchStartKind::kMarker});
  }
}

}  // namespace

std::vector<MatchPointChoice> MatchStartChoices(const LatticeModel& model) {
  std::vector<MatchPointChoice> choices = {
      {"initial", 0, MatchStartKind::kInitial},
      {"final", model.LatticeCount(), MatchStartKind::kFinal},
      {"periodic", 0, MatchStartKind::kPeriodic},
      {"[symmetric]", 0, MatchStartKind::kSymmetric},
  };
  AddMarkers(model, choices);
  return choices;
}

std::vector<MatchPointChoice> MatchPointChoices(const LatticeModel& model) {
  std::vector<MatchPointChoice> choices = {
      {"initial", 0, MatchStartKind::kInitial},
      {"final", model.LatticeCount(), MatchStartKind::kFinal},
  };
  AddMarkers(model, choices);
  return choices;
}

std::vector<MatchPointChoice> MatchMidChoices(const LatticeModel& model, int start, int match) {
  std::vector<MatchPointChoice> choices = {{kNoMidPoint, -1, MatchStartKind::kMarker}};
  const int lo = std::min(start, match), hi = std::max(start, match);
  for (int p : OpticsMarkerPositions(model)) {
    // Strict on both sides: between 5 and 20, a marker at 5 or 20 is left out.
    if (p > lo && p < hi) choices.push_back({model.lattice[static_cast<size_t>(p)].name, p, MatchStartKind::kMarker});
  }
  return choices;
}

MatchPoints MakeMatchPoints(const LatticeModel& model, const MatchPointChoice& start,
                            const MatchPointChoice& match, int mid) {
  MatchPoints points;
  points.startKind = start.kind;
  points.start = start.position;
  points.match = points.Solved() ? model.LatticeCount() : match.position;
  const int lo = std::min(points.start, points.match), hi = std::max(points.start, points.match);
  // A mid point on or outside the ends becomes -1, for which MatchSettingsError refuses mid
  // targets.
  points.mid = mid > lo && mid < hi ? mid : -1;
  return points;
}

}  // namespace zan
