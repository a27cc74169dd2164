/*
 * Computes the orbit shift at each used monitor per unit kick of each used corrector, and solves
 * for kicks from it. BuildOrbitResponse finds the periodic optics if needed, lets FillOptics write
 * beta and phase into the devices, then fills and decomposes one matrix per plane.
 * KeepSingularValues can afterwards change the truncation without a rebuild, and SolveKicks uses
 * whatever truncation was set last.
 */
#include "studies/orbit/orbit_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// One pass through the lattice with a cursor for each device list. Both lists must be in ascending
// position order: a device out of order would stop its cursor, and the ones behind it would keep
// their old optics.
void FillOptics(OpticsState& st, const LatticeModel& model, OrbitDevices& devices, OrbitResponse& response) {
  ResetOpticsState(st, model.glob);
  size_t b = 0, c = 0;
  const int n = model.LatticeCount();
  for (int j = 1; j <= n; ++j) {
    ApplyElement(st, model, j, kPropagateOptics | kPropagateChromaticity, 0.0);
    // The phase is counted in turns: 0.25 becomes pi/2.
    const double muX = kTwoPi * static_cast<double>(st.phaseX);
    const double muY = kTwoPi * static_cast<double>(st.phaseY);
    while (b < devices.bpms.size() && devices.bpms[b].position == j) {
      OrbitBpm& bpm = devices.bpms[b++];
      bpm.betaX = BetaX(st.exitTwiss);
      bpm.betaY = BetaY(st.exitTwiss);
      bpm.muX = muX;
      bpm.muY = muY;
    }
    while (c < devices.correctors.size() && devices.correctors[c].position == j) {
      OrbitCorrector& corrector = devices.correctors[c++];
      corrector.beta = corrector.plane == 0 ? BetaX(st.exitTwiss) : BetaY(st.exitTwiss);
      corrector.mu = corrector.plane == 0 ? muX : muY;
    }
  }
  // The phase accumulated over the whole lattice is the tune of one pass.
  response.tune = {static_cast<double>(st.phaseX), static_cast<double>(st.phaseY)};
}

double ResponseElement(const OrbitResponse& r, int plane, const OrbitBpm& bpm, const OrbitCorrector& c) {
  const double betaBpm = plane == 0 ? bpm.betaX : bpm.betaY;
  const double muBpm = plane == 0 ? bpm.muX : bpm.muY;
  const double root = std::sqrt(std::abs(betaBpm * c.beta));
  if (r.periodic) {
    const double piQ = std::numbers::pi * r.tune[static_cast<size_t>(plane)];
    // The sign replaces the absolute phase difference: ahead of the corrector the difference is
    // negative, and adding pi Q gives the same cosine.
    const double shift = bpm.position < c.position ? piQ : -piQ;
    // Betas of 4 m and 9 m give a root of 6 m. With a tune of 0.25 and the monitor pi/4 behind the
    // corrector, the cosine is 1 and the result 6 / 1.414 = 4.24 m/rad.
    return root * std::cos(muBpm - c.mu + shift) / (2.0 * std::sin(piQ));
  }
  return bpm.position >= c.position ? root * std::sin(muBpm - c.mu) : 0.0;
}

}  // namespace

ResponseStatus BuildOrbitResponse(OpticsSession& session, LatticeModel& model, OrbitDevices& devices,
                                  OrbitResponse& response) {
  // Starting empty means an early return leaves `valid` false and no matrix of an earlier build.
  response = OrbitResponse{};
  OpticsState& st = session.state;
  response.periodic = session.options.periodicMode || session.options.symmetricMode;
  if (response.periodic) {
    const ClosedOrbitResult orbit = FindClosedOrbit(st, model, kPropagateOptics, 0.0);
    if (!orbit.found || !PeriodicSolution(model, st.accumulatedMatrix)) return ResponseStatus::kNotPeriodic;
  }
  // Has to precede the matrix loop, which reads the beta, phase and tune set here.
  FillOptics(st, model, devices, response);
  bool complete = true;
  for (int plane = 0; plane < 2; ++plane) {
    OrbitResponsePlane& p = response.planes[static_cast<size_t>(plane)];
    const std::vector<int>& used = devices.Used(plane);
    p.rows = static_cast<int>(devices.usedBpms.size());
    p.cols = static_cast<int>(used.size());
    if (p.rows == 0 || p.cols == 0) {
      // Both are zeroed even if only one was, so SolveKicks, which tests `cols`, also returns no
      // kicks when just the monitors are absent.
      p.rows = p.cols = 0;
      complete = false;
      continue;
    }
    p.matrix.resize(static_cast<size_t>(p.rows * p.cols));
    for (int i = 0; i < p.rows; ++i) {
      const OrbitBpm& bpm = devices.bpms[static_cast<size_t>(devices.usedBpms[static_cast<size_t>(i)])];
      for (int k = 0; k < p.cols; ++k) {
        const OrbitCorrector& c = devices.correctors[static_cast<size_t>(used[static_cast<size_t>(k)])];
        p.matrix[static_cast<size_t>(i * p.cols + k)] = ResponseElement(response, plane, bpm, c);
      }
    }
    p.svd = *Svd(p.matrix, p.rows, p.cols);
    KeepSingularValues(p, p.cols);
  }
  response.valid = true;
  return complete ? ResponseStatus::kOk : ResponseStatus::kNoDevices;
}

void KeepSingularValues(OrbitResponsePlane& plane, int p) {
  const int n = static_cast<int>(plane.svd.w.size());
  // With 8 values, p = 0 becomes 1 and p = 12 becomes 8; without values both bounds are 0.
  plane.used = std::clamp(p, std::min(1, n), n);
  plane.kept = plane.svd.w;
  // Searched for, because the decomposition does not sort its values.
  const double largest = n > 0 ? *std::max_element(plane.svd.w.begin(), plane.svd.w.end()) : 0.0;
  for (int j = 0; j < n; ++j) {
    double& w = plane.kept[static_cast<size_t>(j)];
    // With a largest value of 50, those under 5e-9 are zeroed. They still count in `used`.
    if (j >= plane.used || w < kSingularValueFloor * largest) w = 0.0;
  }
}

std::vector<double> SolveKicks(const OrbitResponsePlane& plane, const std::vector<double>& deviation) {
  if (plane.cols == 0) return {};
  // Truncates a copy, so the plane keeps its full values and a later call can keep more of them
  // again.
  SvdDecomposition truncated = plane.svd;
  truncated.w = plane.kept;
  return SvdSolve(truncated, deviation);
}

}  // namespace zan
