#include "core/expansion/expansion.h"

#include <string>

#include "core/expansion/expansion_elements.h"
#include "core/expansion/expansion_traversal.h"

namespace zan {
namespace {

// Everything an expansion rebuilds, emptied: only entry 0 (the lattice start) remains.
void ClearExpansion(LatticeModel& model) {
  model.lattice.assign(1, LatticeEntry{});
  model.latticeElements.clear();
  model.girders.clear();
  model.flags.hasMonitors = false;
  model.flags.hasKickers = false;
}

// The segment named activeSegment, else the last one; its name and NPER become current.
int ChooseSegment(LatticeModel& model) {
  int chosen = SegmentIndex(model, model.activeSegment);
  if (chosen < 0) chosen = static_cast<int>(model.segments.size()) - 1;
  const Segment& segment = model.segments[static_cast<size_t>(chosen)];
  model.activeSegment = segment.name;
  model.glob.periods = segment.periods;
  return chosen;
}

// Bending angle of an element [rad]; only bends and combined-function magnets bend.
double BendingAngle(const Element& element) {
  switch (element.kind) {
    case kBending: return element.bend.angle;
    case kCombined: return element.combined.angle;
    default: return 0.0;
  }
}

// Path length and bending angle at every element centre, and the girders: a Girder element
// opens a girder, the next one closes it; magnets between them are mounted on it.
// The bending angle accumulates without regard to orientation: a reversed bend still bends
// the same way.
void PlacePositions(LatticeModel& model) {
  double s = 0.0;
  double angle = 0.0;
  bool girderOpen = false;
  for (size_t p = 1; p < model.lattice.size(); ++p) {
    LatticeEntry& position = model.lattice[p];
    const Element& element = model.latticeElements[static_cast<size_t>(position.element)];
    const double bend = BendingAngle(element);
    position.dx = position.dy = position.roll = 0.0;
    position.girder = -1;
    position.mountable = false;
    s += element.length;
    angle += bend;
    if (Kind(element.kind).girderMountable) {
      position.mountable = true;
      if (girderOpen) position.girder = static_cast<int>(model.girders.size()) - 1;
    }
    if (element.kind == kGirder) {
      if (girderOpen) {
        Girder& girder = model.girders.back();
        girder.sEnd = s;
        girder.angleEnd = angle;
        girder.typeEnd = element.girder.type;
      } else {
        Girder girder;
        girder.sStart = s;
        girder.angleStart = angle;
        girder.typeStart = element.girder.type;
        model.girders.push_back(girder);
      }
      girderOpen = !girderOpen;
    }
    position.s = s - element.length / 2.0;
    position.bendAngle = angle - bend / 2.0;
  }
}

void SetKindFlags(LatticeModel& model) {
  for (const Element& element : model.latticeElements) {
    if (element.kind == kKicker) model.flags.hasKickers = true;
    if (element.kind == kMonitor) model.flags.hasMonitors = true;
  }
}

// Walk, element table, positions. False when the lattice must be discarded.
bool BuildLattice(LatticeModel& model, int root, MessageLog& log) {
  const TraversalError error = AppendSegmentPositions(model, root, log);
  if (error == TraversalError::kTooManyPositions) {
    log.LatticeMessage("LATTICE ERROR > too many elements (max." + std::to_string(kMaxLatticeEntries) +
                       ") OR circular segment reference!");
  }
  if (error != TraversalError::kNone || !BuildLatticeElements(model, log)) return false;
  SetKindFlags(model);
  PlacePositions(model);
  return true;
}

}  // namespace

bool ExpandLattice(LatticeModel& model, MessageLog& log) {
  ClearExpansion(model);
  if (model.segments.empty()) {
    log.LatticeMessage("LATTICE ERROR > there are no segments to build a lattice !");
  } else if (!BuildLattice(model, ChooseSegment(model), log)) {
    ClearExpansion(model);
    log.LatticeMessage("Lattice expansion failed.");
  }
  model.flags.latticeValid = model.LatticeCount() > 0;
  // Optics results belong to the previous lattice: tool windows must recompute.
  model.flags.periodicFound = false;
  return model.flags.latticeValid;
}

}  // namespace zan
