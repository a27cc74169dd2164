// The choices of the matching window's three point boxes, and the points they select. Start:
// "initial", "final", "periodic", "[symmetric]", then the distinct OpticsMarkers (first
// occurrence, at most 20). Matching point: "initial", "final", then the markers. Intermediate:
// "-- none --", then the markers strictly between start and matching point.
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/matching/match_section.h"

namespace zan {

struct MatchPointChoice {
  std::string label;      // the box entry
  int position = 0;       // lattice position (start choices: 0 for periodic and symmetric)
  MatchStartKind kind = MatchStartKind::kInitial;  // start choices only
};

inline constexpr const char* kNoMidPoint = "-- none --";

std::vector<MatchPointChoice> MatchStartChoices(const LatticeModel& model);
std::vector<MatchPointChoice> MatchPointChoices(const LatticeModel& model);
// Entry 0 is "-- none --" (position -1).
std::vector<MatchPointChoice> MatchMidChoices(const LatticeModel& model, int start, int match);

// The points of a start and a matching-point choice and an intermediate position (-1 none).
// Periodic and symmetric starts fix the matching point to the lattice end.
MatchPoints MakeMatchPoints(const LatticeModel& model, const MatchPointChoice& start,
                            const MatchPointChoice& match, int mid);

}  // namespace zan
