/*
 * Stores an LGB in the lattice as a segment with one optics marker followed by bending slices, and
 * recovers the profile from such a segment. The marker carries the starting optics and each slice
 * a length and an angle, so CreateLgb and ReadLgb are inverse apart from the edge angles, which
 * are written but not read back. Recognition rests on names and kinds alone: the elements must
 * begin with the segment's name. LoadLgb then hands the recovered profile to the study.
 */
#include "studies/lgb/lgb_lattice.h"

#include <algorithm>
#include <cmath>

#include "core/editing/lattice_edit.h"

namespace zan {
namespace {

constexpr double kSuppressorAlpha = 1e-4;  // |alphax| above this: a dispersion suppressor
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

const Element* Defined(const LatticeModel& model, const std::string& name) {
  const int index = ElementIndex(model.definedElements, name);
  return index < 0 ? nullptr : &model.definedElements[static_cast<size_t>(index)];
}

// An LGB has the marker first and nothing but bends after it, all defined in the model and named
// with the segment's name in front. A marker without slices passes too, so ReadLgb checks the
// slice count itself.
bool IsLgb(const LatticeModel& model, const Segment& segment) {
  if (segment.items.empty()) return false;
  for (size_t i = 0; i < segment.items.size(); ++i) {
    const SegmentItem& item = segment.items[i];
    if (!item.isElement || item.name.rfind(segment.name, 0) != 0) return false;
    const Element* element = Defined(model, item.name);
    if (element == nullptr) return false;
    if (element->kind != (i == 0 ? kOpticsMarker : kBending)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ListLgbs(const LatticeModel& model) {
  std::vector<std::string> names;
  for (const Segment& segment : model.segments) {
    if (IsLgb(model, segment)) names.push_back(segment.name);
  }
  return names;
}

// Slice numbers start at 0 and are padded to two digits: slice 3 ends in 03, slice 12 in 12.
std::string LgbSliceName(const std::string& name, int slice) {
  return CutName(name + (slice < 10 ? "0" : "") + std::to_string(slice));
}

std::string LgbMarkerName(const std::string& name) { return CutName(name + "OM"); }

std::string LgbCreateError(const LatticeModel& model, const std::string& name, int slices) {
  if (name.empty()) return "An LGB needs a name.";
  // The name goes into the lattice file: it must read back as the reader reads names.
  if (!ValidName(name)) return InvalidNameMessage(name);
  if (name.size() > kLgbMaxNameLength) {
    return name + " is too long: an LGB name has at most 13 characters.";
  }
  // An element that merely begins with the name counts as taken, because it could collide with a
  // slice or marker name and would blur the prefix test in IsLgb.
  const bool taken =
      SegmentIndex(model, name) >= 0 ||
      std::any_of(model.definedElements.begin(), model.definedElements.end(),
                  [&](const Element& e) { return e.name.rfind(name, 0) == 0; });
  if (taken) return name + " exists already! Find other name.";
  // The extra one is the optics marker.
  if (model.definedElements.size() + static_cast<size_t>(slices) + 1 > kMaxElements) {
    return "No room for " + std::to_string(slices + 1) + " more elements.";
  }
  if (model.segments.size() + 1 > kMaxSegments) return "No room for another segment.";
  return "";
}

std::string CreateLgb(LatticeModel& model, const std::string& name, const LgbProfile& profile) {
  const int n = profile.Slices();
  // All checks come before the first change, so a refused LGB leaves the model as it was.
  std::string error = LgbCreateError(model, name, n);
  if (!error.empty()) return error;
  Segment segment;
  segment.name = name;
  Element marker;
  marker.name = LgbMarkerName(name);
  InitElement(marker, kOpticsMarker, model.glob);
  marker.markerOptics.betax = profile.start.beta0;
  marker.markerOptics.alphax = profile.start.alpha0;
  marker.markerOptics.etax = profile.start.d0;
  marker.markerOptics.etaxp = profile.start.dp0;
  model.definedElements.push_back(marker);
  segment.items.push_back({marker.name, true, false, 1});
  double before = 0.0;  // angle of the slices before this one
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    Element bend;
    bend.name = LgbSliceName(name, i);
    InitElement(bend, kBending, model.glob);
    bend.length = profile.ds[k];
    // Curvature times length: 0.1 1/m over 0.2 m gives 0.02 rad. ReadLgb divides by the length to
    // get the curvature back.
    bend.bend.angle = profile.b[k] * profile.ds[k];
    // The edges keep all slice faces parallel to the entry face of the first slice. With angles
    // 0.02 and 0.03 the edges are 0 and 0.02, then -0.02 and 0.05: they cancel where two slices
    // meet, and each pair adds up to its slice's angle.
    bend.bend.edge1 = -before;
    before += bend.bend.angle;
    bend.bend.edge2 = before;
    model.definedElements.push_back(bend);
    segment.items.push_back({bend.name, true, false, 1});
  }
  // Inserting in front moves the other segments up by one, so segment indices taken before this
  // call no longer fit.
  model.segments.insert(model.segments.begin(), std::move(segment));
  model.flags.hasElements = model.flags.hasSegments = true;
  return "";
}

bool DeleteLgb(LatticeModel& model, const std::string& name) {
  const int index = SegmentIndex(model, name);
  if (index < 0) return false;
  const auto segment = model.segments.begin() + index;
  for (const SegmentItem& item : segment->items) {
    // The index is looked up anew for each item because every erase moves the later elements down.
    // The segment goes last, as its items drive this loop.
    const int element = ElementIndex(model.definedElements, item.name);
    if (element >= 0) model.definedElements.erase(model.definedElements.begin() + element);
  }
  model.segments.erase(segment);
  return true;
}

std::optional<LgbFromLattice> ReadLgb(const LatticeModel& model, const std::string& name,
                                      std::string& error) {
  const int index = SegmentIndex(model, name);
  if (index < 0 || !IsLgb(model, model.segments[static_cast<size_t>(index)])) {
    error = name + " is no LGB of the lattice.";
    return std::nullopt;
  }
  const Segment& segment = model.segments[static_cast<size_t>(index)];
  LgbFromLattice lgb;
  double angle = 0.0;
  for (size_t i = 1; i < segment.items.size(); ++i) {
    // IsLgb has found every item among the defined elements, so the pointer is not null here.
    const Element& e = *Defined(model, segment.items[i].name);
    // Written as negated comparisons so that NaN is refused as well as zero and negative values.
    if (!(e.length > 0.0) || !(e.bend.angle > 0.0)) {
      error = "LGB " + name + ": slice " + e.name + " has no positive length and angle.";
      return std::nullopt;
    }
    lgb.length += e.length;
    angle += e.bend.angle;
    lgb.b.push_back(e.bend.angle / e.length);
    lgb.ds.push_back(e.length);
  }
  if (lgb.b.empty() || lgb.b.size() > static_cast<size_t>(kLgbMaxSlices)) {
    error = "LGB " + name + " has " + std::to_string(lgb.b.size()) + " slices; 1 to 22 can be optimised.";
    return std::nullopt;
  }
  const MarkerOptics& m = Defined(model, segment.items[0].name)->markerOptics;
  if (!(m.betax > 0.0)) {
    error = "LGB " + name + ": the marker's beta is not positive.";
    return std::nullopt;
  }
  lgb.angleDeg = angle * kRadToDeg;
  // An alphax of 0 gives the half-symmetric mode, 0.5 or -0.5 the dispersion suppressor.
  lgb.mode = std::abs(m.alphax) > kSuppressorAlpha ? LgbMode::kDispersionSuppressor
                                                   : LgbMode::kHalfSymmetric;
  lgb.start = {m.betax, m.alphax, m.etax, m.etaxp};
  return lgb;
}

void LoadLgb(LgbStudy& study, const LgbFromLattice& lgb) {
  study.parameters.angleDeg = lgb.angleDeg;
  study.parameters.length = lgb.length;
  study.parameters.slices = static_cast<int>(lgb.b.size());
  study.parameters.mode = lgb.mode;
  // Takes its input from the study alone, so the parameters have to be set before it; the lattice
  // profile follows last.
  InitLgbReference(study);
  SetLgbProfile(study, lgb.b, lgb.ds, lgb.start);
}

}  // namespace zan
