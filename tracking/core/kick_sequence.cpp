#include "tracking/core/kick_sequence.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "numerics/matrix5_ops.h"
#include "optics/maps/apply_element.h"
#include "optics/maps/element_maps.h"
#include "tracking/core/thin_kick.h"

namespace zan {
namespace {

// A linear piece of an element, or one thin kick. Bend pieces carry only the edges that lie
// at their own ends, already in the direction of traversal.
struct Piece {
  enum Kind { kDriftPiece, kQuadrupolePiece, kSolenoidPiece, kBendPiece, kUndulatorPiece, kKick };
  Kind kind = kDriftPiece;
  double length = 0.0;
  double k = 0.0;  // quadrupole gradient or solenoid strength
  BendingParams bend;
  const UndulatorParams* undulator = nullptr;
  int kickType = kKickNone;
  double strength = 0.0;
};

Piece Linear(Piece::Kind kind, double length, double k = 0.0) {
  Piece p;
  p.kind = kind;
  p.length = length;
  p.k = k;
  return p;
}

Piece Kick(int type, double strength) {
  Piece p;
  p.kind = Piece::kKick;
  p.kickType = type;
  p.strength = strength;
  return p;
}

BendingParams WithoutEntryEdge(BendingParams b) {
  b.edge1 = b.k1in = b.k2in = 0.0;
  return b;
}
BendingParams WithoutExitEdge(BendingParams b) {
  b.edge2 = b.k1ex = b.k2ex = 0.0;
  return b;
}

Piece BendPiece(const BendingParams& bend, double length) {
  Piece p = Linear(Piece::kBendPiece, length);
  p.bend = bend;
  return p;
}

// The bend parameters in the direction of traversal: a reversed magnet meets its exit edge first.
BendingParams Traversed(const BendingParams& b, int orientation) {
  if (orientation >= 1) return b;
  BendingParams r = b;
  r.edge1 = b.edge2;
  r.k1in = b.k1ex;
  r.k2in = b.k2ex;
  r.edge2 = b.edge1;
  r.k1ex = b.k1in;
  r.k2ex = b.k2in;
  return r;
}

void AddSextupole(std::vector<Piece>& pieces, const Element& e, double dpp) {
  const SextupoleParams& s = e.sext;
  if (e.length == 0.0) {
    pieces.push_back(Kick(kKickSextupole, s.k / (1.0 + dpp)));
    return;
  }
  const int n = std::max(1, s.slices);
  const double half = e.length / (2 * n);
  for (int i = 0; i < n; ++i) {
    pieces.push_back(Linear(Piece::kDriftPiece, half));
    pieces.push_back(Kick(kKickSextupole, s.k * e.length / n / (1.0 + dpp)));
    pieces.push_back(Linear(Piece::kDriftPiece, half));
  }
}

void AddCombined(std::vector<Piece>& pieces, const Element& e, int orientation, double dpp) {
  const CombinedParams& c = e.combined;
  const int n = std::max(1, c.slices);
  const bool forward = orientation >= 1;
  BendingParams half;
  half.k = c.k;
  half.gap = c.gap;
  half.angle = c.angle / (2 * n);
  const double length = e.length / (2 * n);
  for (int i = 0; i < n; ++i) {
    BendingParams before = half;
    if (i == 0) {
      before.edge1 = forward ? c.edge1 : c.edge2;
      before.k1in = forward ? c.k1in : c.k1ex;
    }
    BendingParams after = half;
    if (i == n - 1) {
      after.edge2 = forward ? c.edge2 : c.edge1;
      after.k1ex = forward ? c.k1ex : c.k1in;
    }
    pieces.push_back(BendPiece(before, length));
    pieces.push_back(Kick(kKickSextupole, c.m * e.length / n / (1.0 + dpp)));
    pieces.push_back(BendPiece(after, length));
  }
}

std::vector<Piece> PiecesOf(const Element& e, int orientation, double dpp, bool withErrors) {
  std::vector<Piece> pieces;
  switch (e.kind) {
    case kQuadrupole:
      pieces.push_back(Linear(Piece::kQuadrupolePiece, e.length, e.quad.k));
      break;
    case kBending:
      pieces.push_back(BendPiece(Traversed(e.bend, orientation), e.length));
      break;
    case kSolenoid:
      pieces.push_back(Linear(Piece::kSolenoidPiece, e.length, e.solenoid.ks));
      break;
    case kUndulator: {
      Piece p = Linear(Piece::kUndulatorPiece, e.length);
      p.undulator = &e.undulator;
      pieces.push_back(p);
      break;
    }
    case kSextupole:
      AddSextupole(pieces, e, dpp);
      break;
    case kCombined:
      AddCombined(pieces, e, orientation, dpp);
      break;
    case kMultipole: {
      const double k = e.multipole.bnl / (1.0 + dpp);
      // Order 1 (and below) is the dipole kick x' -= k of the optics, which the corrector
      // kick (x' += k) gives with the opposite sign.
      if (e.multipole.order <= 1) {
        pieces.push_back(Kick(kKickCorrector, -k));
      } else {
        pieces.push_back(Kick(e.multipole.order, k));
      }
      break;
    }
    case kHCorrector:
      if (std::abs(e.corrector.kick) > 1e-10) {
        pieces.push_back(Kick(kKickCorrector, e.corrector.kick / (1.0 + dpp)));
      }
      break;
    case kVCorrector:
      // Thin, as the optics' vertical kick.
      if (withErrors && std::abs(e.corrector.kick) > 1e-10) {
        pieces.push_back(Kick(kKickVCorrector, e.corrector.kick / (1.0 + dpp)));
      } else {
        pieces.push_back(Linear(Piece::kDriftPiece, e.length));
      }
      break;
    default:  // Drift, Marker, Septum, Kicker, OpticsMarker, PhotonBeam, Girder, Monitor
      pieces.push_back(Linear(Piece::kDriftPiece, e.length));
      break;
  }
  return pieces;
}

// The two parts of a linear piece cut at `first` [m] from its start.
std::pair<Piece, Piece> Split(const Piece& p, double first) {
  Piece a = p, b = p;
  a.length = first;
  b.length = p.length - first;
  if (p.kind == Piece::kBendPiece) {
    const double f = first / p.length;
    a.bend = WithoutExitEdge(p.bend);
    b.bend = WithoutEntryEdge(p.bend);
    a.bend.angle = p.bend.angle * f;
    b.bend.angle = p.bend.angle - a.bend.angle;
  }
  return {a, b};
}

// The bending angle whose half turns the roll axis in the optics' misalignment transform of an
// element, or nullopt for the kinds whose map does not move the frame (drift-like elements,
// correctors, and kickers, which tracking passes as drifts).
std::optional<double> FrameAngle(const Element& e) {
  switch (e.kind) {
    case kBending:
      // A bend without angle or length is mapped as a quadrupole.
      return e.bend.angle == 0.0 || e.length == 0.0 ? 0.0 : e.bend.angle;
    case kCombined:
      return e.combined.angle;
    case kQuadrupole:
    case kSextupole:
    case kSolenoid:
    case kUndulator:
    case kMultipole:
      return 0.0;
    default:
      return std::nullopt;
  }
}

// Whether a misaligned element is passed as a displacement folded into the record: an offset
// without roll of an element without kicks inside (whose frame change is then a plain shift).
bool Foldable(const Element& e, const Misalignment& mis) {
  return mis.roll == 0.0 && (e.kind == kQuadrupole || e.kind == kBending || e.kind == kSolenoid);
}

class SequenceBuilder {
 public:
  SequenceBuilder(const LatticeModel& model, double trackPoint, double dpp)
      : model_(model), trackPoint_(trackPoint), dpp_(dpp), withErrors_(HasMisalignments(model)) {}

  void Position(int j, const LimitingApertures& limits);
  KickSequence Finish();

 private:
  void Apply(const Piece& p);
  static void ApplyTo(OpticsState& st, const Piece& p, double dpp, const LatticeModel& model);
  void Displace(double dx, double dy) {
    displaced_ = true;
    offset_.orbitIn[0] += dx;
    offset_.orbitIn[2] += dy;
  }
  void Close(int type, double strength, double ax, double ay, const FrameChange& frame = {});
  void CloseAtTrackPoint() {
    sequence_.trackPointIndex = static_cast<int>(sequence_.records.size());
    trackPointDone_ = true;
    Close(kKickNone, 0.0, ax_, ay_);
  }

  const LatticeModel& model_;
  double trackPoint_;
  double dpp_;
  bool withErrors_;
  OpticsState state_;  // zero orbit, so the maps give the plain element matrices
  // Its orbit is the offset of the open record, carried through the same maps (linear in the
  // orbit, which enters none of their matrices); used only while a displacement is open.
  OpticsState offset_;
  bool displaced_ = false;
  KickSequence sequence_;
  double s_ = 0.0;
  double ax_ = 0.0, ay_ = 0.0;  // apertures of the current element [m]
  bool trackPointDone_ = false;
};

void SequenceBuilder::Apply(const Piece& p) {
  ApplyTo(state_, p, dpp_, model_);
  if (displaced_) ApplyTo(offset_, p, dpp_, model_);
}

void SequenceBuilder::ApplyTo(OpticsState& st, const Piece& p, double dpp, const LatticeModel& model) {
  const Misalignment none;
  switch (p.kind) {
    case Piece::kDriftPiece:
      DriftMap(st, 0, p.length);
      break;
    case Piece::kQuadrupolePiece:
      QuadrupoleMap(st, 0, none, dpp, p.k, p.length);
      break;
    case Piece::kSolenoidPiece:
      SolenoidMap(st, 0, none, dpp, p.k, p.length);
      break;
    case Piece::kBendPiece:
      BendMap(st, 0, none, dpp, p.bend, p.length, 1);
      break;
    case Piece::kUndulatorPiece:
      UndulatorMap(st, 0, none, dpp, *p.undulator, p.length, MagneticRigidity(model.glob.energy));
      break;
    case Piece::kKick:
      break;
  }
}

void SequenceBuilder::Close(int type, double strength, double ax, double ay, const FrameChange& frame) {
  if (displaced_ && type == kKickFrame) {
    // A record holds an offset or a change of frame: the offset closes a record of its own.
    Close(kKickNone, 0.0, ax, ay);
  }
  KickRecord r;
  r.matrix = state_.accumulatedMatrix;
  if (displaced_) {
    r.offset = offset_.orbitIn;
    r.offset[4] = 0.0;
    offset_ = OpticsState{};
    displaced_ = false;
  }
  r.type = type;
  r.strength = strength;
  r.apertureX = ax;
  r.apertureY = ay;
  r.frame = frame;
  sequence_.records.push_back(r);
  state_.accumulatedMatrix = Matrix5::Identity();
}

void SequenceBuilder::Position(int j, const LimitingApertures& limits) {
  const LatticeEntry& entry = model_.lattice[static_cast<size_t>(j)];
  if (entry.element < 0 || entry.element >= static_cast<int>(model_.latticeElements.size())) return;
  const Element& e = model_.latticeElements[static_cast<size_t>(entry.element)];
  ax_ = e.apertureX / 1000.0;
  ay_ = e.apertureY / 1000.0;
  // A misaligned element is passed in its own frame between two frame records; a track point
  // at its exit follows the change back into the lattice frame.
  const Misalignment mis{entry.dx, entry.dy, entry.roll};
  const std::optional<double> angle = FrameAngle(e);
  const bool misaligned = withErrors_ && angle && (mis.dx != 0.0 || mis.dy != 0.0 || mis.roll != 0.0);
  const bool folded = misaligned && Foldable(e, mis);
  const bool shifted = misaligned && !folded;
  const double sinHalf = shifted ? std::sin(*angle / 2.0) : 0.0;
  const double elementEnd = s_ + e.length;
  if (shifted) Close(kKickFrame, 0.0, ax_, ay_, {mis, 1.0, sinHalf});
  if (folded) Displace(-mis.dx, -mis.dy);
  for (const Piece& p : PiecesOf(e, entry.orientation, dpp_, withErrors_)) {
    if (p.kind == Piece::kKick) {
      Close(p.kickType, p.strength, ax_, ay_);
      continue;
    }
    const double end = s_ + p.length;
    if (!trackPointDone_ && trackPoint_ > s_ + kTrackPointMatch &&
        trackPoint_ < end - kTrackPointMatch) {
      const auto [before, after] = Split(p, trackPoint_ - s_);
      Apply(before);
      CloseAtTrackPoint();
      Apply(after);
    } else {
      Apply(p);
    }
    s_ = end;
    const bool atExit = std::abs(s_ - elementEnd) < kTrackPointMatch;
    if (!trackPointDone_ && std::abs(s_ - trackPoint_) < kTrackPointMatch && !(misaligned && atExit)) {
      CloseAtTrackPoint();
    }
  }
  if (shifted) Close(kKickFrame, 0.0, ax_, ay_, {mis, -1.0, sinHalf});
  if (folded) Displace(mis.dx, mis.dy);
  if ((e.length == 0.0 || misaligned) && !trackPointDone_ && std::abs(s_ - trackPoint_) < kTrackPointMatch) {
    CloseAtTrackPoint();
  }
  if (j == limits.positionX) Close(kKickNone, 0.0, limits.apertureX, kUnlimitedAperture);
  if (j == limits.positionY) Close(kKickNone, 0.0, kUnlimitedAperture, limits.apertureY);
}

KickSequence SequenceBuilder::Finish() {
  Close(kKickNone, 0.0, ax_, ay_);
  return std::move(sequence_);
}

}  // namespace

bool HasMisalignments(const LatticeModel& model) {
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(j)];
    if (entry.dx != 0.0 || entry.dy != 0.0 || entry.roll != 0.0) return true;
  }
  return false;
}

int OrbitErrorFlags(const LatticeModel& model) { return HasMisalignments(model) ? kPropagateOrbit : 0; }

void PassRecord(const KickRecord& record, Vector5& orbit) {
  orbit = MatVecUncoupled(record.matrix, orbit);
  if (record.offset != Vector5{}) {
    for (int i = 0; i < 4; ++i) orbit[i] += record.offset[i];
  }
  if (record.type == kKickFrame) {
    const FrameChange& f = record.frame;
    MisalignCoordinates(f.side, f.misalignment, f.sinHalfAngle, orbit[0], orbit[1], orbit[2], orbit[3]);
  } else {
    ThinKick(orbit, record.type, record.strength);
  }
}

KickSequence BuildKickSequence(const LatticeModel& model, double trackPoint, double dpp,
                               const LimitingApertures& limits) {
  SequenceBuilder builder(model, trackPoint, dpp);
  for (int j = 1; j <= model.LatticeCount(); ++j) builder.Position(j, limits);
  return builder.Finish();
}

}  // namespace zan
