// Closed orbit: Newton iteration for the fixed point of one pass over the lattice.
#pragma once

#include "core/model/lattice_model.h"
#include "optics/solution/optics_state.h"

namespace zan {

inline constexpr int kClosedOrbitMaxIterations = 50;
inline constexpr double kClosedOrbitTolerance = 1e-12;  // norm of the last Newton step [m, rad]

struct ClosedOrbitResult {
  bool found = false;
  int iterations = 0;
  bool lost = false;      // the orbit was lost in the last pass
  bool singular = false;  // one-turn matrix minus identity was singular
};

// Starts from the lattice's initial orbit (OrbitX ... OrbitYP, with OrbitDPP as the momentum
// deviation, which the caller sets to dpp beforehand) and iterates passes with `flags` until
// the Newton step is below 1e-12; the 50th iteration counts as failure. On success the initial
// orbit of the lattice is set to the closed orbit. The state holds the last pass.
ClosedOrbitResult FindClosedOrbit(OpticsState& st, LatticeModel& model, int flags, double dpp);

}  // namespace zan
