/*
 * Builds lattice elements with chosen strengths and strings them into a LatticeModel held in
 * memory. The element functions share one path: Make sets up the kind, then the function fills in
 * the parameters of that kind. LineBuilder takes such elements in beam order and keeps a running
 * length and bending angle, so the order of the Place calls fixes every position. SetInitialTwiss
 * writes to a model directly and does not depend on what has been placed.
 */
#include "tests/optics/test_lattices.h"

namespace zan::test {

namespace {

// InitElement runs before the callers write their strengths, so their values are the ones that
// remain. A length is kept only for kinds flagged hasLength; for the others it becomes 0.
Element Make(const std::string& name, int kind, double length = 0.0) {
  Element e;
  e.name = name;
  InitElement(e, kind, GlobType{});
  e.length = Kind(kind).hasLength ? length : 0.0;
  return e;
}

}  // namespace

Element Drift(const std::string& name, double length) { return Make(name, kDrift, length); }
Element Marker(const std::string& name) { return Make(name, kMarker); }

Element Quadrupole(const std::string& name, double length, double k) {
  Element e = Make(name, kQuadrupole, length);
  e.quad.k = k;
  return e;
}

Element Bend(const std::string& name, double length, double angle, double k, double edge1,
             double edge2) {
  Element e = Make(name, kBending, length);
  e.bend.angle = angle;
  e.bend.k = k;
  e.bend.edge1 = edge1;
  e.bend.edge2 = edge2;
  return e;
}

// The strength m is stored in sext.k, unlike Combined, which has an m of its own beside k.
Element Sextupole(const std::string& name, double length, double m, int slices) {
  Element e = Make(name, kSextupole, length);
  e.sext.k = m;
  e.sext.slices = slices;
  return e;
}

Element Solenoid(const std::string& name, double length, double ks) {
  Element e = Make(name, kSolenoid, length);
  e.solenoid.ks = ks;
  return e;
}

Element Multipole(const std::string& name, int order, double bnl) {
  Element e = Make(name, kMultipole);
  e.multipole.order = order;
  e.multipole.bnl = bnl;
  return e;
}

Element Combined(const std::string& name, double length, double angle, double k, double m,
                 int slices) {
  Element e = Make(name, kCombined, length);
  e.combined.angle = angle;
  e.combined.k = k;
  e.combined.m = m;
  e.combined.slices = slices;
  return e;
}

Element Kicker(const std::string& name, double length, double kick, double x, double t,
               int order) {
  Element e = Make(name, kKicker, length);
  e.kicker.kick = kick;
  e.kicker.x = x;
  e.kicker.t = t;
  e.kicker.order = order;
  return e;
}

Element Undulator(const std::string& name, double length, double period, double bmax,
                  double gap) {
  Element e = Make(name, kUndulator, length);
  e.undulator.period = period;
  e.undulator.bmax = bmax;
  e.undulator.gap = gap;
  return e;
}

Element HCorrector(const std::string& name, double kick) {
  Element e = Make(name, kHCorrector);
  e.corrector.kick = kick;
  return e;
}

Element VCorrector(const std::string& name, double kick) {
  Element e = Make(name, kVCorrector);
  e.corrector.kick = kick;
  return e;
}

Element OpticsMarker(const std::string& name) { return Make(name, kOpticsMarker); }

Element PhotonBeam(const std::string& name, int snap) {
  Element e = Make(name, kPhotonBeam);
  e.photon.snap = snap;
  return e;
}

LineBuilder::LineBuilder(double energy, int periods) {
  model_.glob.energy = energy;
  model_.glob.periods = periods;
}

LineBuilder& LineBuilder::Place(const Element& e, int orientation) {
  // The name decides identity: if it is already in the table, the stored element is used and the
  // values in e are ignored.
  int index = ElementIndex(model_.latticeElements, e.name);
  if (index < 0) {
    model_.latticeElements.push_back(e);
    index = static_cast<int>(model_.latticeElements.size()) - 1;
  }
  const Element& placed = model_.latticeElements[static_cast<size_t>(index)];
  // Only bending and combined elements add to the running angle; kickers and correctors count as
  // 0.
  const double angle = placed.kind == kBending    ? placed.bend.angle
                       : placed.kind == kCombined ? placed.combined.angle
                                                  : 0.0;
  LatticeEntry entry;
  entry.name = placed.name;
  entry.element = index;
  entry.orientation = orientation;
  // Half the length is added before the running sum moves on, which gives the centre: a drift of
  // length 2 followed by a quadrupole of length 0.5 gets s = 1.0 and 2.25.
  entry.s = s_ + placed.length / 2.0;
  entry.bendAngle = angle_ + angle / 2.0;
  s_ += placed.length;
  angle_ += angle;
  model_.lattice.push_back(entry);
  model_.flags.latticeValid = true;
  return *this;
}

void SetInitialTwiss(LatticeModel& model, double betax, double alphax, double betay,
                     double alphay, double etax, double etaxp) {
  TwissValues& t = model.glob.initialOptics.initial;
  t.betax = betax;
  t.alphax = alphax;
  t.betay = betay;
  t.alphay = alphay;
  t.etax = etax;
  t.etaxp = etaxp;
}

}  // namespace zan::test
