/*
 * Flattens a kick sequence into the compact steps that the turn loops read, rotating the record
 * order, moving changes of frame and offsets into side tables and inverting the apertures so that
 * the loss test needs no division.
 */
#include "tracking/core/track_steps.h"

namespace zan {
namespace {

// A zero or negative aperture gives 0, which drops its plane from the sum in Outside.
double Inverse(double aperture) { return aperture > 0.0 ? 1.0 / aperture : 0.0; }

}  // namespace

TrackSteps CompileTrackSteps(const KickSequence& sequence, int periods, const LossSettings& loss) {
  TrackSteps out;
  out.periods = periods < 1 ? 1 : periods;
  const int n = static_cast<int>(sequence.records.size());
  out.steps.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // With 5 records and the track point at 2 the order is 3, 4, 0, 1, 2; with no track-point
    // record (-1) it is 0 to 4. A pass thus starts and ends at the track point.
    const KickRecord& r = sequence.records[static_cast<size_t>((sequence.trackPointIndex + 1 + i) % n)];
    const Matrix5& m = r.matrix;
    TrackStep s{};
    s.m00 = m(0, 0);
    s.m01 = m(0, 1);
    s.m04 = m(0, 4);
    s.m10 = m(1, 0);
    s.m11 = m(1, 1);
    s.m14 = m(1, 4);
    s.m22 = m(2, 2);
    s.m23 = m(2, 3);
    s.m32 = m(3, 2);
    s.m33 = m(3, 3);
    s.k = r.strength;
    s.type = r.type;
    s.extra = -1;
    if (r.type == kKickFrame) {
      s.extra = static_cast<int>(out.frames.size());
      out.frames.push_back(r.frame);
    } else if (r.offset != Vector5{}) {
      s.extra = static_cast<int>(out.offsets.size());
      out.offsets.push_back({r.offset[0], r.offset[1], r.offset[2], r.offset[3]});
    }
    s.rx = Inverse(loss.elementApertures ? r.apertureX : loss.apertureX);
    s.ry = Inverse(loss.elementApertures ? r.apertureY : loss.apertureY);
    out.steps.push_back(s);
  }
  return out;
}

}  // namespace zan
