/*
 * Finds how large a particle's invariant may be before it touches an aperture somewhere in the
 * lattice. One walk through the lattice carries the optics from exit to exit and hands beta
 * functions and orbit to a callback; each of the two acceptance functions supplies a callback that
 * keeps the smallest value met. The model is only read: the running state is local to the walk.
 */
#include "tracking/aperture/acceptance.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "optics/maps/apply_element.h"
#include "optics/solution/propagation.h"
#include "tracking/core/kick_sequence.h"

namespace zan {
namespace {

// The optics at every element exit: fn(position, element, Twiss matrix, orbit); the orbit with
// the lattice's errors, as the tracking sees it.
void ForEachExit(const LatticeModel& model, double dpp,
                 const std::function<void(int, const Element&, const Matrix5&, const Vector5&)>& fn) {
  OpticsState st;
  st.nonlinearKicks = true;
  ResetOpticsState(st, model.glob);
  const int flags = kPropagateOptics | OrbitErrorFlags(model);
  for (int j = 1; j <= model.LatticeCount(); ++j) {
    ApplyElement(st, model, j, flags, dpp);
    const int e = model.lattice[static_cast<size_t>(j)].element;
    // A position without a valid element gives no callback, but its step through the optics has
    // already been made.
    if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
    fn(j, model.latticeElements[static_cast<size_t>(e)], st.twiss, st.orbitIn);
  }
}

// min((a - u)^2, (a + u)^2)/beta with a bracket that is not positive counting as 0.
double PlaneAcceptance(double a, double u, double beta) {
  // An orbit at or beyond the aperture edge leaves no room. For a = 0.02, u = 0.005 and beta = 10
  // the nearer side decides: 0.015^2 / 10 = 2.25e-5.
  const double minus = a - u > 0.0 ? (a - u) * (a - u) : 0.0;
  const double plus = a + u > 0.0 ? (a + u) * (a + u) : 0.0;
  return std::min(minus, plus) / beta;
}

}  // namespace

LinearAcceptanceResult LinearAcceptance(const LatticeModel& model, bool elementApertures,
                                        double aperxMm, double aperyMm, double dpp) {
  LinearAcceptanceResult result;
  double axMm = aperxMm, ayMm = aperyMm;
  ForEachExit(model, dpp, [&](int j, const Element& e, const Matrix5& b, const Vector5& orbit) {
    if (elementApertures) {
      if (e.apertureX > 0.0) axMm = e.apertureX;
      if (e.apertureY > 0.0) ayMm = e.apertureY;
    }
    const double ax = axMm / 1000.0, ay = ayMm / 1000.0;
    const double accX = PlaneAcceptance(ax, orbit[0], b(0, 0));
    const double accY = PlaneAcceptance(ay, orbit[2], b(2, 2));
    // With the strict comparison the first of several equal minima keeps its position.
    if (accX < result.ax) {
      result.ax = accX;
      result.positionX = j;
      result.apertureX = ax;
    }
    if (accY < result.ay) {
      result.ay = accY;
      result.positionY = j;
      result.apertureY = ay;
    }
  });
  return result;
}

double CoupledAcceptance(const LatticeModel& model, bool elementApertures, double r,
                         double aperxMm, double aperyMm, double dpp) {
  // Keeps 1 - r and r from going negative, as the square root below needs.
  r = std::clamp(r, 0.0, 1.0);
  double smallest = 1e10;
  ForEachExit(model, dpp, [&](int, const Element& e, const Matrix5& b, const Vector5& orbit) {
    const double ax = (elementApertures && e.apertureX > 0.0 ? e.apertureX : aperxMm) / 1000.0;
    const double ay = (elementApertures && e.apertureY > 0.0 ? e.apertureY : aperyMm) / 1000.0;
    const double betax = b(0, 0), betay = b(2, 2);
    const double d = std::abs(orbit[0]);
    const double den = ay * ay * betax * (1.0 - r) + ax * ax * betay * r;
    if (!(den > 0.0) || !(betax > 0.0)) return;
    // With u = sqrt(h), the ellipse condition (d + u sqrt((1 - r) betax))^2 / ax^2 + u^2 r betay /
    // ay^2 = 1 becomes u^2 + 2 bb u + c = 0, whose larger root is taken. Without orbit offset and
    // with r = 0 this is u = ax / sqrt(betax).
    const double bb = ay * ay * d * std::sqrt(1.0 - r) * std::sqrt(betax) / den;
    const double c = ay * ay * (d * d - ax * ax) / den;
    const double u = bb * bb - c >= 0.0 ? std::sqrt(bb * bb - c) - bb : 0.0;
    smallest = std::min(smallest, u);
  });
  return smallest * smallest;
}

}  // namespace zan
