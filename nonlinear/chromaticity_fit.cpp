// Higher-order chromaticity: the ring tunes and path length at four momenta dp/p = (2n - 3)
// dpnd, n = 0..3, and the cubic through them.
#include <cmath>

#include "nonlinear/chrom_model.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

namespace {

// Weights of the cubic through the points -3, -1, 1, 3 (times dpnd): coefficient i of
// Q(d) = sum_i c_i d^i is sum_n T[i][n] Q_n / (48 dpnd^i).
constexpr double kCubic[4][4] = {
    {-3, 27, 27, -3}, {1, -27, 27, -1}, {3, -3, -3, 3}, {-1, 3, -3, 1}};

}  // namespace

bool FitChromaticity(ChromModel& c, LatticeModel& model) {
  OpticalFunctions& io = model.glob.initialOptics;
  const OpticalFunctions saved = io;
  const double step = c.options.dpnd;
  double dqx[4], dqy[4], dl[4];
  bool ok = step != 0.0;
  for (int n = 0; n < 4 && ok; ++n) {
    const double d = (2 * n - 3) * step;
    io.orbitInitial = {c.start.etax * d, c.start.etaxp * d, c.start.etay * d, c.start.etayp * d};
    io.dpp = d;
    OpticsState st;
    st.nonlinearKicks = true;
    ok = FindClosedOrbit(st, model, kPropagateOptics, d).found && PeriodicSolution(model, st.accumulatedMatrix);
    if (!ok) break;
    ResetOpticsState(st, model.glob);
    for (int j = 1; j <= model.LatticeCount(); ++j) {
      ApplyElement(st, model, j, kPropagateOptics | kPropagatePathLength, d);
    }
    dqx[n] = static_cast<double>(st.phaseX - static_cast<long double>(c.qx));
    dqy[n] = static_cast<double>(st.phaseY - static_cast<long double>(c.qy));
    dl[n] = st.pathLength;
  }
  // Back to the on-momentum start values, with the orbit guess cleared.
  io = saved;
  io.dpp = 0.0;
  io.orbitInitial = {};
  model.flags.periodicFound = c.periodicFound;

  c.fit = ChromaticityFit{};
  if (!ok) return false;
  for (int i = 0; i < 4; ++i) {
    const double scale = 1.0 / (48.0 * std::pow(step, i));
    for (int n = 0; n < 4; ++n) {
      c.fit.x[static_cast<size_t>(i)] += scale * kCubic[i][n] * dqx[n];
      c.fit.y[static_cast<size_t>(i)] += scale * kCubic[i][n] * dqy[n];
      c.fit.pathLength[static_cast<size_t>(i)] += scale * kCubic[i][n] * dl[n];
    }
  }
  const Chromaticity xi = LinearChromaticity(c);
  c.fit.linearX = xi.x;
  c.fit.linearY = xi.y;
  c.fit.valid = true;
  return true;
}

}  // namespace zan
