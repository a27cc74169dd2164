// The kick records in the form the turn loops read: the entries of the uncoupled matrix, the
// kick and the loss test's inverse apertures, in the order of one pass that starts after the
// track point. Shared by the one-particle and the batch loops.
#pragma once

#include <array>
#include <vector>

#include "tracking/core/kick_sequence.h"

namespace zan {

// The loss test: the element-apertures switch and the global apertures [m].
struct LossSettings {
  bool elementApertures = true;
  double apertureX = 0.05;
  double apertureY = 0.05;
};

struct TrackStep {
  double m00, m01, m04, m10, m11, m14;  // horizontal block and dispersion column
  double m22, m23, m32, m33;             // vertical block
  double k;                              // kick strength
  double rx, ry;                         // 1/AX, 1/AY [1/m]; 0 for an aperture of 0 (no limit)
  int type;                              // kick type
  // -1, or the index of the step's change of frame (kKickFrame) in TrackSteps::frames or of its
  // offset in TrackSteps::offsets (any other type): the errors of a lattice with misalignments.
  int extra;
};

// The offset (x, x', y, y') a step adds after its linear step.
using StepOffset = std::array<double, 4>;

struct TrackSteps {
  std::vector<TrackStep> steps;  // one pass: the record after the track point first
  std::vector<FrameChange> frames;
  std::vector<StepOffset> offsets;
  int periods = 1;               // passes per turn
};

// The records from the one after the track point round to the track-point record (all records
// in order when there is none), with the apertures the loss settings choose.
TrackSteps CompileTrackSteps(const KickSequence& sequence, int periods, const LossSettings& loss);

// The linear step of a record on (x, x', y, y') with dp/p = d, in the order of MatVecUncoupled.
inline void LinearStep(const TrackStep& s, double& x, double& xp, double& y, double& yp, double d) {
  const double x1 = s.m00 * x + s.m01 * xp + s.m04 * d;
  const double xp1 = s.m10 * x + s.m11 * xp + s.m14 * d;
  const double y1 = s.m22 * y + s.m23 * yp;
  const double yp1 = s.m32 * y + s.m33 * yp;
  x = x1;
  xp = xp1;
  y = y1;
  yp = yp1;
}

// The change of frame of a kKickFrame step.
inline void ChangeFrame(const FrameChange& f, double& x, double& xp, double& y, double& yp) {
  MisalignCoordinates(f.side, f.misalignment, f.sinHalfAngle, x, xp, y, yp);
}

inline void AddOffset(const StepOffset& o, double& x, double& xp, double& y, double& yp) {
  x += o[0];
  xp += o[1];
  y += o[2];
  yp += o[3];
}

// What a step with errors adds after its linear step (extra >= 0): its offset or change of frame.
inline void StepErrors(const TrackSteps& steps, const TrackStep& s, double& x, double& xp, double& y, double& yp) {
  const size_t i = static_cast<size_t>(s.extra);
  if (s.type == kKickFrame) {
    ChangeFrame(steps.frames[i], x, xp, y, yp);
  } else {
    AddOffset(steps.offsets[i], x, xp, y, yp);
  }
}

// The loss test of a record: outside the ellipse (x/AX)^2 + (y/AY)^2 <= 1, or not finite.
inline bool Outside(const TrackStep& s, double x, double y) {
  const double u = x * s.rx, v = y * s.ry;
  return !(u * u + v * v <= 1.0);
}

}  // namespace zan
