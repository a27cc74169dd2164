/*
 * Searches for the start orbit that one pass over the lattice maps onto itself. Each round resets
 * the state, tracks the present guess and uses the accumulated matrix as the derivative for a
 * Newton step in the four transverse coordinates; the momentum deviation stays fixed.
 */
#include "optics/solution/closed_orbit.h"

#include <cmath>

#include "numerics/lu.h"
#include "numerics/matrix5_ops.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/propagation.h"

namespace zan {

ClosedOrbitResult FindClosedOrbit(OpticsState& st, LatticeModel& model, int flags, double dpp) {
  ClosedOrbitResult result;
  OpticalFunctions& io = model.glob.initialOptics;
  st.lostOrbit = false;
  Vector5 u{{io.orbitInitial.x, io.orbitInitial.xp, io.orbitInitial.y, io.orbitInitial.yp,
             io.dpp}};
  const int n = model.LatticeCount();
  bool failed = false;
  double stepNorm = 0.0;
  do {
    ++result.iterations;
    ResetOpticsState(st, model.glob);
    st.orbitIn = u;
    st.orbitOut = u;
    const Vector5 u0 = u;
    for (int j = 1; j <= n && !st.lostOrbit; ++j) ApplyElement(st, model, j, flags, dpp);
    // ApplyElement marks the loss on entry to an element; check the final orbit as well.
    if (!(std::abs(st.orbitOut[0]) + std::abs(st.orbitOut[2]) <= kLostOrbitLimit)) {
      // The negated comparison also holds for NaN, so an orbit that has become NaN counts as lost.
      st.lostOrbit = true;
    }
    Matrix5 a = st.accumulatedMatrix;
    for (int i = 0; i < 4; ++i) a(i, i) -= 1.0;
    result.lost = st.lostOrbit;
    result.singular = !InvertMatrix(4, a);
    failed = result.lost || result.singular;
    if (!failed) {
      // Newton step for the fixed point: (M - 1) step = orbit out - orbit in.
      Vector5 residual, step;
      VecSub(4, residual, st.orbitOut, u0);
      MatVec(4, step, a, residual);
      stepNorm = VecNorm(4, step);
      // In one dimension, for the map 0.5 x + 1 started at 0, the residual is 1, the inverse -2
      // and the step -2, so the new guess is 2, the fixed point.
      VecSub(4, u, u0, step);
      failed = !std::isfinite(stepNorm);
    }
    if (result.iterations == kClosedOrbitMaxIterations) failed = true;
  } while (!failed && !(stepNorm < kClosedOrbitTolerance));
  result.found = !failed;
  // After a failure the stored initial orbit is still the one the search started from.
  if (result.found) io.orbitInitial = {u[0], u[1], u[2], u[3]};
  return result;
}

}  // namespace zan
