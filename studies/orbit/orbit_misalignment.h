// Misalignments of magnets, girders and girder joints from seeded cut-off Gaussian errors.
// All inputs are rms values of the Gaussian before the cut; one seed gives the same errors on
// every machine (numerics/random.h).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/model/lattice_model.h"
#include "numerics/random.h"

namespace zan {

struct ElementErrors {
  double dx = 0.0, dy = 0.0, roll = 0.0;  // [m, m, rad]
};

struct MisalignmentInputs {
  double elementDx = 0.0, elementDy = 0.0, elementRoll = 0.0;  // [m, m, rad]
  // Kinds with errors of their own instead of the element values above (for example only
  // the quadrupoles); the order of the draws does not change.
  std::map<int, ElementErrors> byKind;
  double girderDx = 0.0, girderDy = 0.0, girderRoll = 0.0;
  double jointDx = 0.0, jointDy = 0.0;
  double elementOnGirder = 1.0;  // factor on the errors of an element sitting on a girder
  std::int64_t seed = 0;
  double cut = 2.0;              // in sigma; below 1 counts as 1
  bool includeMonitors = true;   // monitors are misaligned like other magnets
};

// A support shared by the closing end of one girder (type 1) and the opening end of a
// following girder (type 1).
struct GirderJoint {
  int closing = 0;  // girder index whose end rests on the joint
  int opening = 0;  // girder index whose start rests on it
  double s = 0.0;   // midway between the two ends [m]
  double dx = 0.0, dy = 0.0;
};

// Draws new misalignments for every girder (Girder::misalignment: dx start, dx end, dy start,
// dy end, roll), the joints between girders and every girder-mountable lattice position, in
// the fixed order of the draws: girder ends, joints, supports on joints, chained ends,
// positions. Positions that are not girder-mountable get no misalignment. Returns the joints.
std::vector<GirderJoint> GenerateMisalignments(LatticeModel& model, const MisalignmentInputs& inputs);
// The same draws from the caller's generator (seeded with inputs.seed by the overload above), so
// that further errors can follow from it; inputs.seed is not used.
std::vector<GirderJoint> GenerateMisalignments(LatticeModel& model, const MisalignmentInputs& inputs,
                                               UniformRandom& random);

// The girder's transverse offset at s, linear between its two ends: plane 0 dx, 1 dy.
double GirderOffsetAt(const Girder& girder, int plane, double s);

}  // namespace zan
