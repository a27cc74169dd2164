// One period of the lattice reduced to kick records: the linear transfer matrix from the
// previous record, one thin nonlinear kick and an aperture, so that a turn is a few matrix-vector
// products and kicks per period instead of a pass over every element.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "numerics/matrix5.h"
#include "optics/maps/misalignment.h"

namespace zan {

// Kick types: 0 none, 1 horizontal corrector (x' += k), 3 sextupole, n a multipole of order n
// (2n-pole). Multipoles of order 1 and 3 share the corrector and the sextupole kick. The
// negative types belong to lattices with errors only: a vertical corrector (y' += k) and the
// change of frame at either end of a misaligned element.
inline constexpr int kKickNone = 0;
inline constexpr int kKickCorrector = 1;
inline constexpr int kKickSextupole = 3;
inline constexpr int kKickVCorrector = -1;
inline constexpr int kKickFrame = -2;

// The change of frame of a record of type kKickFrame: the misalignment transform of the optics
// at the entry (side +1) or the exit (side -1) of a misaligned element, with sinHalfAngle =
// sin(phi/2) of its bending angle phi.
struct FrameChange {
  Misalignment misalignment;
  double side = 1.0;
  double sinHalfAngle = 0.0;
};

struct KickRecord {
  Matrix5 matrix = Matrix5::Identity();  // linear transfer from the previous record
  // Added to (x, x', y, y') after the linear step: the displacement of the elements without
  // kicks inside that are offset but not rolled (quadrupoles, bends, solenoids), folded into
  // the record, so that they cost no records of their own. Zero in a lattice without errors.
  Vector5 offset{};
  int type = kKickNone;
  double strength = 0.0;   // already divided by 1 + dp/p
  double apertureX = 0.0;  // elliptical aperture half axes [m] of the element where it is made
  double apertureY = 0.0;
  FrameChange frame;       // of a record of type kKickFrame
};

// Where the linear acceptance is tightest: after these positions (1-based, 0 = none) extra
// records test the limiting aperture [m] of the one plane.
struct LimitingApertures {
  int positionX = 0, positionY = 0;
  double apertureX = 0.0, apertureY = 0.0;
};

struct KickSequence {
  std::vector<KickRecord> records;
  int trackPointIndex = -1;  // record at the track point; -1: the track point is the lattice start
  int LastIndex() const { return static_cast<int>(records.size()) - 1; }
};

// A record of type 0 at the track point is made when it lies within this distance [m] of an
// element end; strictly inside an element the element is split there.
inline constexpr double kTrackPointMatch = 1e-6;
// The aperture [m] of the unlimited plane of a limiting-aperture record.
inline constexpr double kUnlimitedAperture = 10.0;

// Whether some lattice position is misaligned: the lattice of an orbit or error study.
bool HasMisalignments(const LatticeModel& model);

// The optics flags that make a pass see the lattice's errors as its kick records do:
// kPropagateOrbit (misalignments and corrector kicks act on the orbit) for a lattice with
// misalignments, 0 for one without (whose tracking set-up keeps the plain optics passes).
int OrbitErrorFlags(const LatticeModel& model);

// Walks positions 1..N of the model with every linear map at momentum deviation dpp (chromatic
// matrices) and closes a record at every sextupole slice kick, combined-function slice kick,
// multipole, horizontal corrector with |kick| > 1e-10, at the track point s_t, after the limiting
// positions, and at the lattice end; vertical correctors, kickers and septa are drifts.
// A lattice with misalignments (HasMisalignments) is tracked with its errors, as the optics'
// closed orbit sees them: a misaligned element whose optics map moves the frame (quadrupole,
// bend, sextupole, solenoid, undulator, combined function, multipole) is passed in its own
// frame, either folded into the record's offset (offset only, no kick inside, not an undulator)
// or between frame records at its entry and exit; and a vertical corrector with |kick| > 1e-10
// kicks, as the vertical correction that answered the misalignments set it. A lattice without
// misalignments gives the records it always gave.
KickSequence BuildKickSequence(const LatticeModel& model, double trackPoint, double dpp,
                               const LimitingApertures& limits);

// One record on an orbit or particle: the linear step (MatVecUncoupled) and the offset, then
// its kick or change of frame.
void PassRecord(const KickRecord& record, Vector5& orbit);

}  // namespace zan
