/*
 * Lists the monitors, correctors or kickers found along the lattice, and can put corrector pairs
 * into a lattice that has none. CollectOrbitDevices walks the positions from 1 upwards, sums the
 * path length and fills the device vectors; RebuildIndexLists then derives the per-plane and used
 * lists from them. AddCorrectorsAtMonitors extends the element table and renumbers the positions,
 * so devices collected before it ran no longer point at the right places and have to be collected
 * again.
 */
#include "studies/orbit/orbit_devices.h"

#include <string_view>

namespace zan {

namespace {

// The lists hold indices, not pointers, in ascending and therefore lattice order. They go stale as
// soon as a `used` flag, a plane or the vectors change; clearing them first lets this run again on
// the same devices.
void RebuildIndexLists(OrbitDevices& d) {
  d.horizontal.clear();
  d.vertical.clear();
  d.usedHorizontal.clear();
  d.usedVertical.clear();
  d.usedBpms.clear();
  for (int i = 0; i < static_cast<int>(d.bpms.size()); ++i) {
    if (d.bpms[static_cast<size_t>(i)].used) d.usedBpms.push_back(i);
  }
  for (int i = 0; i < static_cast<int>(d.correctors.size()); ++i) {
    const OrbitCorrector& c = d.correctors[static_cast<size_t>(i)];
    (c.plane == 0 ? d.horizontal : d.vertical).push_back(i);
    if (c.used) (c.plane == 0 ? d.usedHorizontal : d.usedVertical).push_back(i);
  }
}

bool NameTaken(const LatticeModel& model, std::string_view name) {
  return ElementIndex(model.definedElements, name) >= 0 || ElementIndex(model.latticeElements, name) >= 0;
}

// The next free name of the family: prefix and a three-digit counter.
std::string NextName(const LatticeModel& model, std::string_view prefix, int& counter) {
  std::string name;
  do {
    // The counter belongs to the caller, so the next call goes on behind the last name instead of
    // searching from the start.
    ++counter;
    // Adding 1000 keeps the leading zeros: counter 7 becomes 1007, whose last three digits give
    // CH007.
    const std::string digits = std::to_string(1000 + counter % 1000);
    name = std::string(prefix) + digits.substr(digits.size() - 3);
  } while (NameTaken(model, name) && counter < 100000);
  return name;
}

}  // namespace

OrbitDevices CollectOrbitDevices(const LatticeModel& model, OrbitMode mode) {
  OrbitDevices d;
  // A device is one position: an element shared by several positions would kick (or read) at
  // all of them at once, while the response matrix treats its columns (rows) as independent.
  std::vector<int> uses(model.latticeElements.size(), 0);
  // Counted in a pass of its own, because the first position of an element can only be judged once
  // the later ones are known.
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e >= 0 && e < static_cast<int>(uses.size())) ++uses[static_cast<size_t>(e)];
  }
  double s = 0.0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
    const Element& el = model.latticeElements[static_cast<size_t>(e)];
    // Added before the device is stored, so `s` is the path length at the exit of the element.
    s += el.length;
    if (el.kind == kMonitor) {
      OrbitBpm b;
      b.position = j;
      b.element = e;
      b.used = uses[static_cast<size_t>(e)] == 1;
      b.s = s;
      d.bpms.push_back(b);
    } else if ((el.kind == kHCorrector || el.kind == kVCorrector) && mode == OrbitMode::kOrbit) {
      OrbitCorrector c;
      c.position = j;
      c.element = e;
      c.plane = el.kind == kHCorrector ? 0 : 1;
      c.used = uses[static_cast<size_t>(e)] == 1;
      c.s = s;
      d.correctors.push_back(c);
    } else if (el.kind == kKicker && mode == OrbitMode::kInjection) {
      d.kickers.push_back({j, e, s, el.kicker.order < 1});
    }
  }
  RebuildIndexLists(d);
  return d;
}

int AddCorrectorsAtMonitors(LatticeModel& model, std::string& error) {
  std::vector<int> monitors;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
    const int kind = model.latticeElements[static_cast<size_t>(e)].kind;
    // One corrector anywhere ends the search with nothing changed, even if monitors were already
    // found.
    if (kind == kHCorrector || kind == kVCorrector) return 0;
    if (kind == kMonitor) monitors.push_back(j);
  }
  const size_t added = 2 * monitors.size();
  // Both tables are checked before the first change, which is what leaves the model intact on -1.
  // With 40 monitors, 80 elements and 80 positions must still fit.
  if (model.latticeElements.size() + added > static_cast<size_t>(kMaxElements) ||
      static_cast<size_t>(model.LatticeCount()) + added > static_cast<size_t>(kMaxLatticeEntries)) {
    error = "too many elements for a corrector pair at each of the " + std::to_string(monitors.size()) +
            " monitors";
    return -1;
  }
  std::vector<LatticeEntry> lattice;
  lattice.reserve(model.lattice.size() + added);
  // Entry 0 is not a position, as the loops start at 1; it is carried over to keep that numbering.
  lattice.push_back(model.lattice[0]);
  int counterH = 0, counterV = 0;
  size_t next = 0;
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    lattice.push_back(entry);
    // `monitors` is ascending, so one cursor is enough to match it against j.
    if (next >= monitors.size() || monitors[next] != j) continue;
    ++next;
    for (const int kind : {kHCorrector, kVCorrector}) {
      Element corrector;
      corrector.name = kind == kHCorrector ? NextName(model, "CH", counterH) : NextName(model, "CV", counterV);
      InitElement(corrector, kind, model.glob);
      corrector.instance = true;
      // Starts from the monitor's entry, so fields not set below keep the monitor's values.
      LatticeEntry e = entry;
      e.name = corrector.name;
      // Taken before the push_back below, so it is the index the corrector is about to get.
      e.element = static_cast<int>(model.latticeElements.size());
      e.dx = e.dy = e.roll = 0.0;
      e.orientation = 1;
      // Not girder-mountable: they draw no errors, so the magnets get the same errors as without them.
      e.mountable = false;
      model.latticeElements.push_back(std::move(corrector));
      lattice.push_back(std::move(e));
    }
  }
  model.lattice = std::move(lattice);
  return static_cast<int>(monitors.size());
}

}  // namespace zan
