// LGBs in the lattice model: an OpticsMarker with the start optics (name + "OM") and one
// Bending element per slice (name + "00", "01", ...), collected in a segment named after the LGB
// and placed first among the segments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "studies/lgb/lgb_study.h"

namespace zan {

// Longest LGB name: the marker's and the slices' names (name + two characters) must stay
// distinct within the 15 characters of a name.
inline constexpr size_t kLgbMaxNameLength = kMaxNameLength - 2;

// Names of the segments that are LGBs, in segment order: every item an element whose name
// begins with the segment's name, the first an OpticsMarker, the others Bending elements.
std::vector<std::string> ListLgbs(const LatticeModel& model);

// Name of the element of slice i (two digits at least) and of the marker.
std::string LgbSliceName(const std::string& name, int slice);
std::string LgbMarkerName(const std::string& name);

// Empty when an LGB of this name can be created, else the message that says why not
// (name + " exists already! Find other name." when a segment has the name or an element's name
// begins with it).
std::string LgbCreateError(const LatticeModel& model, const std::string& name, int slices);

// Appends the marker and the slice elements of the working profile to the definitions and
// inserts the segment first. Returns the LgbCreateError message, empty on success.
std::string CreateLgb(LatticeModel& model, const std::string& name, const LgbProfile& profile);

// Removes the LGB's segment and its elements from the definitions. False when no segment has
// that name.
bool DeleteLgb(LatticeModel& model, const std::string& name);

// An LGB read back from its elements.
struct LgbFromLattice {
  LgbMode mode = LgbMode::kHalfSymmetric;
  double angleDeg = 0.0, length = 0.0;
  std::vector<double> b, ds;
  LgbStart start;
};
// Reads the LGB of that name; nothing, with `error` set, when it is no LGB or one the optimiser
// cannot take (no slices, more than 22, a slice without length or angle).
std::optional<LgbFromLattice> ReadLgb(const LatticeModel& model, const std::string& name,
                                      std::string& error);

// Makes the loaded LGB the study's design: angle, length, slices and mode from it, the
// reference of those, and the working profile with its start optics.
void LoadLgb(LgbStudy& study, const LgbFromLattice& lgb);

}  // namespace zan
