#include "optics/output/fine_sampling.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "optics/maps/apply_element.h"
#include "optics/maps/element_maps.h"
#include "optics/maps/undulator_poles.h"

namespace zan {

namespace {

// One part of an element along its length: thick parts can be applied in pieces of any
// length, thin parts act at a point. Sampling at that point shows the values after a thin
// part, except after the exit edge, which closes the element behind its last point.
struct Part {
  enum Type { kDrift, kQuadrupole, kSolenoid, kBendBody, kEdge, kSextupoleKick } type;
  double length = 0.0;    // thick parts
  double strength = 0.0;  // k, ks, the body's gradient, or the integrated sextupole kick
  double curvature = 0.0;  // bend body: angle per length at the design momentum
  double edge = 0.0, k1 = 0.0, k2 = 0.0, gap = 0.0, rho = 0.0;  // edges
  bool atExit = false;
};

Part Thick(Part::Type type, double length, double strength = 0.0, double curvature = 0.0) {
  Part p{type};
  p.length = length;
  p.strength = strength;
  p.curvature = curvature;
  return p;
}

Part Edge(double edge, double k1, double k2, double gap, double rho, bool atExit) {
  Part p{Part::kEdge};
  p.edge = edge;
  p.k1 = k1;
  p.k2 = k2;
  p.gap = gap;
  p.rho = rho;
  p.atExit = atExit;
  return p;
}

Part Kick(double c) {
  Part p{Part::kSextupoleKick};
  p.strength = c;
  return p;
}

// A bend body (or a quadrupole when it does not bend).
Part Body(double angle, double k, double length) {
  if (angle == 0.0) return Thick(Part::kQuadrupole, length, k);
  return Thick(Part::kBendBody, length, k, angle / length);
}

void BendParts(std::vector<Part>& parts, const BendingParams& b, double length, int orientation) {
  if (b.angle == 0.0) {
    parts.push_back(Thick(Part::kQuadrupole, length, b.k));
    return;
  }
  const double rho = length / b.angle;
  const bool forward = orientation >= 1;
  parts.push_back(forward ? Edge(b.edge1, b.k1in, b.k2in, b.gap, rho, false)
                          : Edge(b.edge2, b.k1ex, b.k2ex, b.gap, rho, false));
  parts.push_back(Body(b.angle, b.k, length));
  parts.push_back(forward ? Edge(b.edge2, b.k1ex, b.k2ex, b.gap, rho, true)
                          : Edge(b.edge1, b.k1in, b.k2in, b.gap, rho, true));
}

void CombinedParts(std::vector<Part>& parts, const CombinedParams& c, double length,
                   int orientation) {
  const int n = std::max(1, c.slices);
  const bool forward = orientation >= 1;
  const double rho = c.angle != 0.0 ? length / c.angle : 0.0;
  const double kick = c.m * length / n;
  if (c.angle != 0.0) {
    parts.push_back(forward ? Edge(c.edge1, c.k1in, 0.0, c.gap, rho, false)
                            : Edge(c.edge2, c.k1ex, 0.0, c.gap, rho, false));
  }
  parts.push_back(Body(c.angle / (2 * n), c.k, length / (2 * n)));
  parts.push_back(Kick(kick));
  for (int i = 1; i < n; ++i) {
    parts.push_back(Body(c.angle / n, c.k, length / n));
    parts.push_back(Kick(kick));
  }
  parts.push_back(Body(c.angle / (2 * n), c.k, length / (2 * n)));
  if (c.angle != 0.0) {
    parts.push_back(forward ? Edge(c.edge2, c.k1ex, 0.0, c.gap, rho, true)
                            : Edge(c.edge1, c.k1in, 0.0, c.gap, rho, true));
  }
}

void SextupoleParts(std::vector<Part>& parts, const SextupoleParams& sx, double length) {
  const int n = std::max(1, sx.slices);
  const double ds = length / n;
  parts.push_back(Thick(Part::kDrift, ds / 2.0));
  parts.push_back(Kick(sx.k * ds));
  for (int i = 1; i < n; ++i) {
    parts.push_back(Thick(Part::kDrift, ds));
    parts.push_back(Kick(sx.k * ds));
  }
  parts.push_back(Thick(Part::kDrift, ds / 2.0));
}

// The pole sequence of UndulatorMap: drift, edge, pole body, edge, drift per pole.
void UndulatorParts(std::vector<Part>& parts, const UndulatorParams& u, double length,
                    double brho) {
  const UndulatorPoles poles = MakeUndulatorPoles(u, length, brho);
  if (poles.factors.empty()) {
    parts.push_back(Thick(Part::kDrift, length));
    return;
  }
  const double lp = poles.poleLength, ld = poles.driftLength;
  double sumAngle = 0.0;
  for (const double f : poles.factors) {
    const double theta = poles.peakAngle * f;
    parts.push_back(Thick(Part::kDrift, ld));
    if (theta != 0.0) {
      const double rho = lp / theta;
      parts.push_back(Edge(-sumAngle, poles.fringe, 0.0, u.gap, rho, false));
      parts.push_back(Body(theta, 0.0, lp));
      parts.push_back(Edge(sumAngle + theta, poles.fringe, 0.0, u.gap, rho, false));
    } else {
      parts.push_back(Thick(Part::kDrift, lp));
    }
    sumAngle += theta;
    parts.push_back(Thick(Part::kDrift, ld));
  }
}

// The parts of a sampled kind into `parts` (reused from element to element, no allocation per
// element); empty for the kinds that add no points.
void ElementParts(const Element& e, int orientation, double brho, std::vector<Part>& parts) {
  parts.clear();
  switch (e.kind) {
    case kDrift: parts.push_back(Thick(Part::kDrift, e.length)); break;
    case kQuadrupole: parts.push_back(Thick(Part::kQuadrupole, e.length, e.quad.k)); break;
    case kSolenoid: parts.push_back(Thick(Part::kSolenoid, e.length, e.solenoid.ks)); break;
    case kBending: BendParts(parts, e.bend, e.length, orientation); break;
    case kCombined: CombinedParts(parts, e.combined, e.length, orientation); break;
    case kSextupole: SextupoleParts(parts, e.sext, e.length); break;
    case kUndulator: UndulatorParts(parts, e.undulator, e.length, brho); break;
    default: break;
  }
}

// Applies `length` of a thick part, or the whole of a thin part, to the state.
void ApplyPart(OpticsState& st, const Part& p, double length, double dpp) {
  // The points hold no phase: leaving it out halves the work of a full-ring sampling.
  const int flags = kPropagateOptics | kPropagateWithoutPhase;
  const Misalignment none;
  switch (p.type) {
    case Part::kDrift: DriftMap(st, flags, length); break;
    case Part::kQuadrupole: QuadrupoleMap(st, flags, none, dpp, p.strength, length); break;
    case Part::kSolenoid: SolenoidMap(st, flags, none, dpp, p.strength, length); break;
    case Part::kBendBody: {
      BendingParams body;  // no edges: the edges are parts of their own
      body.angle = p.curvature * length;
      body.k = p.strength;
      BendMap(st, flags, none, dpp, body, length, 1);
      break;
    }
    case Part::kEdge: EdgeMap(st, flags, p.k2, p.k1, p.gap, p.edge, p.rho * (1.0 + dpp)); break;
    case Part::kSextupoleKick: SextupoleOrbitKick(st, flags, dpp, p.strength); break;
  }
}

SamplePoint PointOf(const OpticsState& st, double s) {
  SamplePoint p;
  p.s = s;
  p.betax = BetaX(st.exitTwiss);
  p.betay = BetaY(st.exitTwiss);
  p.alphax = AlphaX(st.exitTwiss);
  p.alphay = AlphaY(st.exitTwiss);
  p.etax = st.exitDispersion[0];
  p.etaxp = st.exitDispersion[1];
  p.etay = st.exitDispersion[2];
  p.etayp = st.exitDispersion[3];
  p.curlyH = CurlyH(st.exitTwiss, p.etax, p.etaxp);
  p.orbitX = st.orbitOut[0];
  return p;
}

// A state holding the values of a table row as start values.
OpticsState StateFromRow(const OpticsRow& r, bool nonlinearKicks) {
  OpticsState st;
  st.nonlinearKicks = nonlinearKicks;
  st.startTwiss = MakeTwissMatrix(r[kRowBetaX], r[kRowAlphaX], r[kRowBetaY], r[kRowAlphaY]);
  st.twiss = st.exitTwiss = st.startTwiss;
  st.startDispersion = Vector5{{r[kRowEtaX], r[kRowEtaXP], r[kRowEtaY], r[kRowEtaYP], 1.0}};
  st.dispersion = st.exitDispersion = st.startDispersion;
  st.orbitIn = Vector5{{r[kRowOrbitX], r[kRowOrbitXP], r[kRowOrbitY], r[kRowOrbitYP], r[kRowDpp]}};
  st.orbitOut = st.orbitIn;
  return st;
}

// Walks through the parts of one element, emitting a point at every target position.
void SampleElement(const std::vector<Part>& parts, OpticsState& st, double s0,
                   const std::vector<double>& targets, double dpp,
                   std::vector<SamplePoint>& points) {
  size_t index = 0;
  double u = 0.0;       // position reached inside the element
  double partU = 0.0;   // position reached inside the current thick part
  for (const double target : targets) {
    while (index < parts.size()) {
      const Part& p = parts[index];
      if (p.type == Part::kEdge || p.type == Part::kSextupoleKick) {
        if (p.atExit) break;
        ApplyPart(st, p, 0.0, dpp);
        ++index;
        continue;
      }
      const double rest = p.length - partU;
      const double need = target - u;
      if (need >= rest) {
        ApplyPart(st, p, rest, dpp);
        u += rest;
        partU = 0.0;
        ++index;
        continue;
      }
      if (need > 0.0) {
        ApplyPart(st, p, need, dpp);
        u = target;
        partU += need;
      }
      break;
    }
    points.push_back(PointOf(st, s0 + target));
  }
}

// The part of lattice position j inside the plot range and the number of slices it is sampled
// in; nothing for a position without an element of positive length there.
struct VisiblePart {
  const Element* element = nullptr;
  int orientation = 1;
  double s0 = 0.0;       // start of the element
  double lead = 0.0;     // from the element start to the first point
  double visible = 0.0;  // length inside the range
  int slices = 1;
};

std::optional<VisiblePart> VisibleAt(const LatticeModel& model, const std::vector<OpticsRow>& rows, int j,
                                     const FineSamplingOptions& options) {
  const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
  if (entry.element < 0 || entry.element >= static_cast<int>(model.latticeElements.size())) {
    return std::nullopt;
  }
  VisiblePart part;
  part.element = &model.latticeElements[static_cast<size_t>(entry.element)];
  part.orientation = entry.orientation;
  const double length = part.element->length;
  part.s0 = rows[static_cast<size_t>(j - 1)][kRowS];
  if (!(length > 0.0) || part.s0 + length < options.sMin || part.s0 > options.sMax) return std::nullopt;
  part.lead = std::max(0.0, options.sMin - part.s0);
  part.visible = std::min(part.s0 + length, options.sMax) - std::max(part.s0, options.sMin);
  // A lattice whose length overflows to infinity makes the step count NaN: one slice then.
  const double steps = options.ds > 0.0 ? part.visible / options.ds : 0.0;
  part.slices = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 0.0, 1e6)) + 1 : 1;
  return part;
}

}  // namespace

std::vector<SamplePoint> FineSampling(const OpticsTable& table, int column,
                                      const LatticeModel& model, bool nonlinearKicks,
                                      const FineSamplingOptions& options) {
  std::vector<SamplePoint> points;
  if (!options.enabled || column < 0 || column >= kOpticsColumns) return points;
  const std::vector<OpticsRow>& rows = table.columns[static_cast<size_t>(column)];
  const int n = model.LatticeCount();
  if (static_cast<int>(rows.size()) < n + 1) return points;
  const double dpp = 0.01 * table.summaries[static_cast<size_t>(column)].dp;
  const double brho = MagneticRigidity(model.glob.energy);
  // Sized first: a growing vector of a large lattice's points would be copied again and again.
  size_t count = 0;
  for (int j = 1; j <= n; ++j) {
    if (const std::optional<VisiblePart> part = VisibleAt(model, rows, j, options)) count += part->slices + 1;
  }
  points.reserve(count);
  std::vector<double> targets;
  std::vector<Part> parts;
  for (int j = 1; j <= n; ++j) {
    const std::optional<VisiblePart> part = VisibleAt(model, rows, j, options);
    if (!part) continue;
    ElementParts(*part->element, part->orientation, brho, parts);
    if (parts.empty()) continue;
    targets.clear();
    for (int k = 0; k <= part->slices; ++k) targets.push_back(part->lead + k * part->visible / part->slices);
    OpticsState st = StateFromRow(rows[static_cast<size_t>(j - 1)], nonlinearKicks);
    SampleElement(parts, st, part->s0, targets, dpp, points);
  }
  return points;
}

}  // namespace zan
