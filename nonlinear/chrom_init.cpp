// ChromInit: the walk over the lattice that collects kick points, octupoles and decapoles and
// integrates the natural chromatic driving terms.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/text/format.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/chrom_tables.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/maps/element_maps.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Every map of the walk carries the optics and the chromaticity along, so the natural chromaticity
// is complete in the state when the walk ends.
constexpr int kWalkFlags = kPropagateOptics | kPropagateChromaticity;

// Display colours of families, taken in turn; combined-function families are mixed half and
// half with dark blue, octupoles with brown.
constexpr std::array<std::uint32_t, 12> kFamilyColours = {
    0xFF9999, 0x9999FF, 0x99FF99, 0xFF99FF, 0x99FFFF, 0xFFFF99,
    0x99AAFF, 0xAAFF99, 0xFF99AA, 0xAA99FF, 0x99FFAA, 0xFFAA99};
constexpr std::uint32_t kDarkBlue = 0x000080;
constexpr std::uint32_t kBrown = 0x885500;

// Channel by channel half of a and half of b, rounded.
std::uint32_t HalfMix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    // The last 0.5 rounds to nearest; the sum stays below 256, so no channel spills into the next.
    // 0xFF9999 mixed with 0x000080 gives 0x804D8D: 255 and 0 become 128, 153 and 0 become 77, 153
    // and 128 become 141.
    out |= static_cast<std::uint32_t>(0.5 * x + 0.5 * y + 0.5) << shift;
  }
  return out;
}

// Optics at the current point of the walk.
struct Point {
  double betaX, betaY, d, phiX, phiY;
};
// The state counts phases in turns; they become radians here, as std::polar and the kick points
// need them. The order of the values must match the fields of Point.
Point Here(const OpticsState& st) {
  return {BetaX(st.twiss), BetaY(st.twiss), st.dispersion[0],
          kTwoPi * static_cast<double>(st.phaseX), kTwoPi * static_cast<double>(st.phaseY)};
}

// The natural chromatic terms of a gradient kl = k L, with the optics at entrance, centre and
// exit and Simpson's weights 1/6, 2/3, 1/6.
void AddGradient(ChromModel& c, double kl, const Point (&p)[3]) {
  if (kl == 0.0) return;
  constexpr double w[3] = {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0};
  for (int i = 0; i < 3; ++i) {
    const Point& q = p[i];
    // The weights add up to 1, so with constant optics the first sum gains -kl / 8 * betaX at the
    // phase 2 phiX, however the magnet is divided.
    c.naturalOnePeriod[0] += -kl / 8.0 * w[i] * std::polar(q.betaX, 2.0 * q.phiX);
    c.naturalOnePeriod[1] += kl / 8.0 * w[i] * std::polar(q.betaY, 2.0 * q.phiY);
    c.naturalOnePeriod[2] += -kl / 2.0 * w[i] * std::polar(std::sqrt(q.betaX) * q.d, q.phiX);
  }
}

void AddKick(ChromModel& c, int family, const OpticsState& st) {
  const Point p = Here(st);
  // The index is taken before the kick is appended, so it is that of the new entry. The family's
  // list and the kick's family number thus refer to each other.
  c.families[static_cast<size_t>(family)].kickPoints.push_back(static_cast<int>(c.kicks.size()));
  c.kicks.push_back({family, std::sqrt(p.betaX), std::sqrt(p.betaY), p.d, p.phiX, p.phiY});
}

// Quadrupole or bend as two halves, with the gradient terms over the three points.
void HalvedMagnet(ChromModel& c, OpticsState& st, const Element& e, int orientation) {
  const double half = e.length / 2.0;
  Point p[3];
  p[0] = Here(st);
  // The walk uses the default misalignment for each magnet it maps itself.
  const Misalignment none;
  if (e.kind == kQuadrupole) {
    QuadrupoleMap(st, kWalkFlags, none, 0.0, e.quad.k, half);
    p[1] = Here(st);
    QuadrupoleMap(st, kWalkFlags, none, 0.0, e.quad.k, half);
  } else {
    const BendingParams& b = e.bend;
    const bool forward = orientation >= 1;
    BendingParams first;
    // Each half bends by half the angle but keeps the full gradient k, which acts over half the
    // length.
    first.angle = b.angle / 2.0;
    first.k = b.k;
    first.gap = b.gap;
    // Copied before the entrance values are filled in, so the second half does not repeat the
    // entrance edge. The faces at the cut keep the defaults of BendingParams.
    BendingParams second = first;
    // In a reversed magnet the beam enters through the face described as the exit: with edge1 = 3
    // and edge2 = 5 the first half gets edge1 = 5 and the second gets edge2 = 3.
    first.edge1 = forward ? b.edge1 : b.edge2;
    first.k1in = forward ? b.k1in : b.k1ex;
    first.k2in = forward ? b.k2in : b.k2ex;
    second.edge2 = forward ? b.edge2 : b.edge1;
    second.k1ex = forward ? b.k1ex : b.k1in;
    second.k2ex = forward ? b.k2ex : b.k2in;
    // The faces are already in beam order, so both halves are mapped with orientation 1; passing
    // the entry's own orientation would apply the reversal twice.
    BendMap(st, kWalkFlags, none, 0.0, first, half, 1);
    p[1] = Here(st);
    BendMap(st, kWalkFlags, none, 0.0, second, half, 1);
  }
  p[2] = Here(st);
  // The full length is used, since the weights in AddGradient spread it over the three points.
  AddGradient(c, (e.kind == kQuadrupole ? e.quad.k : e.bend.k) * e.length, p);
}

// Combined-function magnet: N slices of half bend, kick point, half bend; the gradient terms
// at each kick point with weight K1 L / (2N) each, which over the N kicks carries the weights
// of a quadrupole of the same gradient.
void CombinedMagnet(ChromModel& c, OpticsState& st, const Element& e, int orientation, int family) {
  const CombinedParams& m = e.combined;
  // A slice count of 0 or less becomes 1, which also keeps the divisions by 2 * n valid.
  // MakeFamilies applies the same rule, so the family's slices match the kicks made here.
  const int n = std::max(1, m.slices);
  const bool forward = orientation >= 1;
  const Misalignment none;
  BendingParams half;
  // There are 2 * n half bends: an angle of 6 in 3 slices gives 1 for each of the six.
  half.angle = m.angle / (2 * n);
  half.k = m.k;
  half.gap = m.gap;
  // With k L = 0.8 and 4 slices w is 0.1; four kicks of 0.1 * beta / 4 add up to 0.1 * beta, the
  // same as k L / 8 * beta in AddGradient.
  const double w = m.k * e.length / (2 * n);
  std::array<Cplx, 3> sums{};
  for (int i = 0; i < n; ++i) {
    BendingParams in = half, out = half;
    // The outer faces belong to the first and the last half bend. With a single slice both
    // conditions hold in the same pass, one for each half.
    if (i == 0) {
      in.edge1 = forward ? m.edge1 : m.edge2;
      in.k1in = forward ? m.k1in : m.k1ex;
    }
    if (i == n - 1) {
      out.edge2 = forward ? m.edge2 : m.edge1;
      out.k1ex = forward ? m.k1ex : m.k1in;
    }
    BendMap(st, kWalkFlags, none, 0.0, in, e.length / (2 * n), 1);
    // Taken between the two half bends, so the stored optics are those at the centre of the slice.
    AddKick(c, family, st);
    const Point p = Here(st);
    sums[0] += -w * std::polar(p.betaX / 4.0, 2.0 * p.phiX);
    sums[1] += w * std::polar(p.betaY / 4.0, 2.0 * p.phiY);
    sums[2] += -w * std::polar(std::sqrt(p.betaX) * p.d, p.phiX);
    BendMap(st, kWalkFlags, none, 0.0, out, e.length / (2 * n), 1);
  }
  for (int t = 0; t < 3; ++t) c.naturalOnePeriod[static_cast<size_t>(t)] += sums[static_cast<size_t>(t)];
}

void Sextupole(ChromModel& c, OpticsState& st, const Element& e, int family) {
  // A thin sextupole makes one kick whatever its slice count. MakeFamilies sets slices to 1 for it
  // as well; the total strength would be wrong if the two disagreed.
  if (e.length == 0.0) {
    AddKick(c, family, st);
    return;
  }
  const int n = std::max(1, e.sext.slices);
  // Kicks sit at the slice centres: a length of 0.3 in 3 slices gives pieces of 0.05 and kicks at
  // 0.05, 0.15 and 0.25 from the entrance.
  const double piece = e.length / (2 * n);
  for (int i = 0; i < n; ++i) {
    DriftMap(st, kWalkFlags, piece);
    AddKick(c, family, st);
    DriftMap(st, kWalkFlags, piece);
  }
}

// Octupole coefficients per unit b4L at the octupole's position.
void AddOctupole(ChromModel& c, int element, const Element& e, const OpticsState& st,
                 TraceSink* trace) {
  // Octupoles are grouped by element: the first occurrence creates the entry, and each further one
  // adds its coefficients to the same sums.
  auto it = std::find_if(c.octupoles.begin(), c.octupoles.end(),
                         [element](const OctFamily& o) { return o.element == element; });
  if (it == c.octupoles.end()) {
    OctFamily o;
    o.element = element;
    o.strength = o.reference = e.multipole.bnl;
    o.rgb = HalfMix(FamilyCycleColour(static_cast<int>(c.octupoles.size())), kBrown);
    c.octupoles.push_back(o);
    // Appending may move the vector's storage, so the iterator is fetched again before it is used.
    it = c.octupoles.end() - 1;
  }
  OctFamily& o = *it;
  const Point p = Here(st);
  const double pi = std::numbers::pi;
  const double d2 = p.d * p.d;
  // The first two entries grow with the square of the dispersion and vanish where it is zero. The
  // last three are the tune shifts with amplitude: betaX = 4 adds 3 / (16 pi) * 16, about 0.955,
  // to entry 2.
  o.realOnePeriod[0] += 3.0 / (4.0 * pi) * d2 * p.betaX;
  o.realOnePeriod[1] -= 3.0 / (4.0 * pi) * d2 * p.betaY;
  o.realOnePeriod[2] += 3.0 / (16.0 * pi) * p.betaX * p.betaX;
  o.realOnePeriod[3] -= 3.0 / (8.0 * pi) * p.betaX * p.betaY;
  o.realOnePeriod[4] += 3.0 / (16.0 * pi) * p.betaY * p.betaY;
  for (int t = 0; t < kSecondOrderTerms; ++t) {
    const OctupoleRow& r = kOctupoleRows[static_cast<size_t>(t)];
    // The exponents are halved because Point holds beta itself, while TermVectors works with its
    // square root.
    const double size = r.c * std::pow(p.betaX, (r.e.j + r.e.k) / 2.0) * std::pow(p.betaY, (r.e.l + r.e.m) / 2.0);
    o.secondOnePeriod[static_cast<size_t>(t)] += std::polar(size, r.e.Nx() * p.phiX + r.e.Ny() * p.phiY);
  }
  if (trace) {
    const int number = static_cast<int>(it - c.octupoles.begin()) + 1;
    std::string line = "octufam " + std::to_string(number) + " " + std::to_string(o.occurrences);
    for (double v : {o.strength, o.reference, p.betaX, p.betaY, p.phiX / kTwoPi, p.phiY / kTwoPi}) {
      line += " " + FormatGeneral(v, 8);
    }
    trace->WriteLine(line);
  }
  // Raised after the trace line, so the occurrences written there start at 0, although the
  // octupole numbers start at 1.
  ++o.occurrences;
}

// Records strength and colour once per element. No optics are taken, so further occurrences add
// nothing.
void AddDecapole(ChromModel& c, int element, const Element& e) {
  for (const DecFamily& d : c.decapoles) {
    if (d.element == element) return;
  }
  DecFamily d;
  d.element = element;
  d.strength = e.multipole.bnl;
  d.rgb = FamilyCycleColour(static_cast<int>(c.decapoles.size()));
  c.decapoles.push_back(d);
}

// Families in element-table order: every Sextupole and Combined element the lattice uses.
void MakeFamilies(ChromModel& c, const LatticeModel& model, std::vector<int>& familyOf) {
  const size_t count = model.latticeElements.size();
  std::vector<bool> used(count, false);
  // Lattice positions count from 1. Entries whose element index lies outside the table are passed
  // over, as in the walk of ChromInit.
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const int e = model.lattice[static_cast<size_t>(j)].element;
    if (e >= 0 && e < static_cast<int>(count)) used[static_cast<size_t>(e)] = true;
  }
  // Elements without a family keep -1. The walk passes the index on for sextupoles and combined
  // magnets, and each of those it meets was marked as used here, so -1 never reaches AddKick.
  familyOf.assign(count, -1);
  int sextupoles = 0;
  for (size_t i = 0; i < count; ++i) {
    const Element& e = model.latticeElements[i];
    if (!used[i] || (e.kind != kSextupole && e.kind != kCombined)) continue;
    SextFamily f;
    f.element = static_cast<int>(i);
    if (e.kind == kSextupole) {
      f.slices = e.length == 0.0 ? 1 : std::max(1, e.sext.slices);
      // Sextupoles and combined magnets count separately, so each kind starts at the first colour
      // of the cycle.
      f.rgb = FamilyCycleColour(sextupoles++);
    } else {
      f.slices = std::max(1, e.combined.slices);
      f.rgb = HalfMix(FamilyCycleColour(c.combinedFamilies++), kDarkBlue);
    }
    familyOf[i] = static_cast<int>(c.families.size());
    c.families.push_back(std::move(f));
  }
}

// Closed orbit and periodic solution at dp/p = 0 with the nonlinear kicks on.
bool FindPeriodicStart(LatticeModel& model) {
  OpticsState st;
  st.nonlinearKicks = true;
  // The zero momentum deviation is written to the model itself, and this function does not restore
  // the former value.
  model.glob.initialOptics.dpp = 0.0;
  // The orbit search comes first because the periodic solution is computed from the matrix it
  // leaves in the state.
  if (!FindClosedOrbit(st, model, kPropagateOptics, 0.0).found) return false;
  return PeriodicSolution(model, st.accumulatedMatrix);
}

}  // namespace

// The cycle repeats after 12: counts 0 and 12 give the same colour. The count must not be
// negative, as the remainder would then index outside the table.
std::uint32_t FamilyCycleColour(int count) { return kFamilyColours[static_cast<size_t>(count % 12)]; }

void ChromInit(ChromModel& chrom, LatticeModel& model, const ChromOptions& options,
               MessageLog& log, TraceSink* trace) {
  log.Log(3, "----- sextupole optimization -----");
  // Everything from an earlier call is dropped; otherwise the new kicks and sums would add to the
  // old ones.
  chrom = ChromModel{};
  chrom.options = options;
  std::vector<int> familyOf;
  MakeFamilies(chrom, model, familyOf);

  chrom.periodicFound = FindPeriodicStart(model);
  // A failure does not end the function: the walk and the tables still run from the start values
  // in the model, so callers must look at periodicFound before relying on the result.
  if (!chrom.periodicFound) log.Log(1, "ChromInit found no periodic solution");

  OpticsState st;
  st.nonlinearKicks = true;
  // The start values are read from the model, hence this comes after FindPeriodicStart.
  ResetOpticsState(st, model.glob);
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) continue;
    const Element& e = model.latticeElements[static_cast<size_t>(entry.element)];
    const int family = familyOf[static_cast<size_t>(entry.element)];
    switch (e.kind) {
      case kQuadrupole:
      case kBending:
        HalvedMagnet(chrom, st, e, entry.orientation);
        break;
      case kCombined:
        CombinedMagnet(chrom, st, e, entry.orientation, family);
        break;
      case kSextupole:
        Sextupole(chrom, st, e, family);
        break;
      case kMultipole:
        // The coefficients are taken before the element is applied, so they use the optics at its
        // entrance.
        if (e.multipole.order == 4) AddOctupole(chrom, entry.element, e, st, trace);
        if (e.multipole.order == 5) AddDecapole(chrom, entry.element, e);
        ApplyElement(st, model, j, kWalkFlags, 0.0);
        continue;  // ApplyElement advanced s
      case kSolenoid:
      case kUndulator:
      case kHCorrector:
        ApplyElement(st, model, j, kWalkFlags, 0.0);
        continue;
      default:
        // Every other kind counts as a drift of its length, which keeps the phases and s running
        // on.
        DriftMap(st, kWalkFlags, e.length);
        break;
    }
    // The maps called directly in this walk leave s to this line. The cases using ApplyElement
    // skip it with continue, or their length would count twice.
    st.s += e.length;
  }

  for (SextFamily& f : chrom.families) {
    // The strengths come from the lattice elements, so the model starts from the lattice as it
    // stands.
    f.sliceStrength = SliceStrength(model.latticeElements[static_cast<size_t>(f.element)]);
    f.totalStrength = f.slices * f.sliceStrength;
  }
  // The phase at the end of the walk, in turns, is the tune of one period.
  chrom.qx = static_cast<double>(st.phaseX);
  chrom.qy = static_cast<double>(st.phaseY);
  chrom.naturalChromX = st.chromX;
  chrom.naturalChromY = st.chromY;
  chrom.start = model.glob.initialOptics.initial;
  chrom.startOrbit = model.glob.initialOptics.orbitInitial;

  const int sextupoleFamilies = static_cast<int>(chrom.families.size()) - chrom.combinedFamilies;
  log.Log(0, std::to_string(chrom.kicks.size()) + " sext.kicks from " + std::to_string(sextupoleFamilies) +
                 " sextupoles and " + std::to_string(chrom.combinedFamilies) + " combined families");
  log.Log(0, "please wait for sextupole matrix calculation...");
  // The tables need the complete list of kicks, so they follow the walk. The fit is made when
  // inccr2 asks for it; without a valid one EvaluateTerms uses the linear chromaticities and the
  // targets of the higher orders.
  ComputeCoefficientTables(chrom);
  SetPeriods(chrom, model.glob.periods);
  if (options.inccr2) FitChromaticity(chrom, model);
  log.Log(0, "sextupole matrix calculation finished.");
}

}  // namespace zan
