/*
 * Carries the optics state across one lattice position: look up the element, decide whether the
 * orbit is lost, call the map for its kind, then advance s. The maps read the state's entrance
 * values and leave the exit values there for the next element, so positions must be applied in the
 * order the beam passes them.
 */
#include "optics/maps/apply_element.h"

#include <cmath>

#include "optics/maps/element_maps.h"

namespace zan {

namespace {

void CallMap(OpticsState& st, const LatticeModel& model, const LatticeEntry& entry,
             const Element& e, int orientation, int flags, double dpp) {
  const Misalignment mis{entry.dx, entry.dy, entry.roll};
  switch (e.kind) {
    case kQuadrupole:
      QuadrupoleMap(st, flags, mis, dpp, e.quad.k, e.length);
      break;
    case kBending:
      BendMap(st, flags, mis, dpp, e.bend, e.length, orientation);
      break;
    case kSextupole:
      SextupoleMap(st, flags, mis, dpp, e.sext.k, e.sext.slices, e.length);
      break;
    case kSolenoid:
      SolenoidMap(st, flags, mis, dpp, e.solenoid.ks, e.length);
      break;
    case kUndulator:
      UndulatorMap(st, flags, mis, dpp, e.undulator, e.length,
                   MagneticRigidity(model.glob.energy));
      break;
    case kKicker:
      // The time passed to the kicker comes from s at the entrance, as s is advanced only after
      // the map.
      KickerMap(st, flags, mis, dpp, e.kicker, e.length, st.s / kSpeedOfLight);
      break;
    case kCombined:
      // Orientation stands before dpp here, while BendMap takes it last; swapped arguments would
      // convert silently between int and double.
      CombinedMap(st, flags, mis, orientation, dpp, e.combined, e.length);
      break;
    case kPhotonBeam:
      PhotonBeamRecord(st, flags, e.name, e.photon.snap);
      break;
    case kMultipole:
      MultipoleMap(st, flags, mis, dpp, e.multipole.bnl, e.multipole.order);
      break;
    case kHCorrector:
      HCorrectorKick(st, flags, dpp, e.corrector.kick);
      break;
    case kVCorrector:
      VCorrectorKick(st, flags, dpp, e.corrector.kick);
      break;
    default:  // Drift, Marker, Septum, OpticsMarker, Girder, Monitor
      DriftMap(st, flags, e.length);
      break;
  }
}

}  // namespace

void ApplyElementOriented(OpticsState& st, const LatticeModel& model, int position,
                          int orientation, int flags, double dpp) {
  const LatticeEntry& entry = model.lattice[static_cast<size_t>(position)];
  if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) {
    return;  // a position without element (never made by the expansion) does nothing
  }
  const Element& e = model.latticeElements[static_cast<size_t>(entry.element)];
  // Not finite counts as lost too, so that a runaway orbit never spreads NaN through a table.
  st.lostOrbit = !(std::abs(st.orbitIn[0]) + std::abs(st.orbitIn[2]) <= kLostOrbitLimit);
  // The test is made afresh for each element, but a skipped map leaves orbitIn alone, so a lost
  // orbit stays lost. Offsets of 600 m and 500 m add up to 1100 m and count as lost.
  if (!st.lostOrbit) {
    CallMap(st, model, entry, e, orientation, flags, dpp);
    if (e.kind == kBending || e.kind == kCombined) {
      const double angle = e.kind == kBending ? e.bend.angle : e.combined.angle;
      // Bends of 0.1 and -0.1 add 0 to the signed sum and 0.2 to the absolute one. The orientation
      // does not change the sign.
      st.angleSum += angle;
      st.absAngleSum += std::abs(angle);
    }
  }
  // Outside the condition, so that s still matches the lattice position after the orbit is lost.
  st.s += e.length;
}

void ApplyElement(OpticsState& st, const LatticeModel& model, int position, int flags,
                  double dpp) {
  // The position is used as an index directly, so the caller must pass a valid one.
  ApplyElementOriented(st, model, position,
                       model.lattice[static_cast<size_t>(position)].orientation, flags, dpp);
}

}  // namespace zan
