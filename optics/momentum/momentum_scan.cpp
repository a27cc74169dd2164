/*
 * Computes the lattice optics at momentum deviations spread evenly about zero and fits polynomials
 * to the results. RunMomentumScan makes the on-momentum reference first, since the points need it
 * for starting orbits, tune shifts and the amplitude; RunMomentumScanPoints can then be repeated
 * with the same reference after strengths change. The points run as two chains outward from the
 * centre, each on its own copy of the model. Stored values carry the factor of their quantity,
 * which FitToSi and SiValues divide out again, and the valid flags decide which points count.
 */
#include "optics/momentum/momentum_scan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "numerics/parallel_for.h"
#include "numerics/polyfit.h"
#include "optics/maps/apply_element.h"
#include "optics/solution/closed_orbit.h"
#include "optics/parameters/lattice_summary.h"
#include "optics/solution/periodic_solution.h"
#include "optics/solution/propagation.h"

namespace zan {

namespace {

constexpr int kScanFlags = kPropagateOptics | kPropagateChromaticity |
                           kPropagateRadiationIntegrals | kPropagatePathLength;

// One pass over the lattice from its initial values at momentum deviation dpp.
void Pass(OpticsState& st, const LatticeModel& model, int flags, double dpp) {
  ResetOpticsState(st, model.glob);
  // The state is reused along a side, so the sums must start from zero or they would carry over
  // from the previous point.
  st.rad = RadiationIntegralSums{};
  for (int j = 1; j <= model.LatticeCount(); ++j) ApplyElement(st, model, j, flags, dpp);
}

OrbitValues DispersionOrbit(const MomentumReference& r, double dpp) {
  const auto& d = r.dispersion0;
  const auto& o = r.orbit0;
  // First-order estimate of the off-momentum orbit: a dispersion of 0.5 m at dpp = 0.01 shifts x
  // by 5 mm from the on-momentum orbit.
  return {d[0] * dpp + o[0], d[1] * dpp + o[1], d[2] * dpp + o[2], d[3] * dpp + o[3]};
}

// The 18 quantities of the pass the state holds, in SI units.
MomentumValues PointValues(const OpticsState& st, const LatticeModel& model,
                           const MomentumReference& r) {
  const LatticeSummary sum = ComputeLatticeSummary(st, model.glob.energy, model.glob.periods);
  MomentumValues v{};
  v[kMomQx] = static_cast<double>(sum.tuneX);
  v[kMomQy] = static_cast<double>(sum.tuneY);
  v[kMomBetaX] = BetaX(st.exitTwiss);
  v[kMomBetaY] = BetaY(st.exitTwiss);
  v[kMomAlphaX] = AlphaX(st.exitTwiss);
  v[kMomAlphaY] = AlphaY(st.exitTwiss);
  v[kMomDisp] = st.exitDispersion[0];
  v[kMomDispP] = st.exitDispersion[1];
  const double x = st.orbitOut[0], xp = st.orbitOut[1];
  v[kMomX] = x;
  v[kMomXP] = xp;
  v[kMomJx] = sum.jx;
  v[kMomEmittX] = sum.emitX;
  v[kMomUloss] = 1000.0 * sum.energyLoss;  // keV -> eV
  v[kMomEspread] = sum.energySpread;
  v[kMomDpath] = st.pathLength;
  v[kMomDQx] = v[kMomQx] - r.qx0;
  v[kMomDQy] = v[kMomQy] - r.qy0;
  const double gamma0 = (1.0 + r.alpha0 * r.alpha0) / r.beta0;
  // The Courant-Snyder invariant of the exit orbit, taken with the on-momentum start functions.
  // For beta0 = 2, alpha0 = 0, x = 0.002 and xp = 0, gamma0 is 0.5 and the result 2e-6.
  v[kMomAmpX] = gamma0 * x * x - 2.0 * r.alpha0 * x * xp + r.beta0 * xp * xp;
  return v;
}

// The points of one side, in the order given (outward from the centre), on a copy of the
// model that starts from the on-momentum closed orbit and periodic solution.
void RunSide(MomentumScan& scan, LatticeModel model, const std::vector<int>& points, double step,
             const std::atomic<bool>* stop, const std::function<void()>& pointDone) {
  const MomentumScanOptions& o = scan.options;
  // Refers to this side's own copy of the model, so orbits and start values written here do not
  // reach the other side.
  OpticalFunctions& io = model.glob.initialOptics;
  OpticsState st;
  st.nonlinearKicks = o.nonlinearKicks;
  bool previousFailed = false;
  for (const int i : points) {
    // Checked between points, so a point in progress is completed; points not reached keep their
    // invalid flag.
    if (stop != nullptr && stop->load()) return;
    // The centre index is (count - 1) / 2: with 7 points, index 1 lies at -2 steps.
    const double dpp = step * (i - (static_cast<int>(scan.dppPercent.size()) - 1) / 2);
    io.dpp = dpp;
    bool valid = true;
    if (o.periodic) {
      // Normally the search starts from the orbit the neighbouring point left in the model. After
      // a failure that orbit is no use as a guess, so the dispersion estimate replaces it.
      if (previousFailed) io.orbitInitial = DispersionOrbit(scan.reference, dpp);
      // The order matters: the periodic solution is built from the matrix the orbit search leaves
      // in the state, and is tried only when an orbit was found.
      valid = FindClosedOrbit(st, model, kPropagateOptics, dpp).found &&
              PeriodicSolution(model, st.accumulatedMatrix);
      previousFailed = !valid;
    } else {
      // Without a periodic solution there is no orbit search, so each point starts on the
      // dispersion orbit and keeps the given start optics.
      io.orbitInitial = DispersionOrbit(scan.reference, dpp);
    }
    if (valid) {
      Pass(st, model, kScanFlags, dpp);
      valid = !st.lostOrbit;
    }
    const size_t at = static_cast<size_t>(i);
    scan.valid[at] = valid ? 1 : 0;
    if (valid) {
      MomentumValues v = PointValues(st, model, scan.reference);
      for (int q = 0; q < kMomentumQuantityCount; ++q) {
        v[static_cast<size_t>(q)] *= kMomentumQuantities[static_cast<size_t>(q)].factor;
      }
      scan.values[at] = v;
    }
    // Failed points are reported as well, so the count reaches the total unless the scan is
    // stopped.
    pointDone();
  }
}

}  // namespace

MomentumReference MomentumReferenceRun(LatticeModel& model, MomentumScanOptions& options) {
  MomentumReference r;
  OpticalFunctions& io = model.glob.initialOptics;
  io.dpp = 0.0;
  OpticsState st;
  st.nonlinearKicks = options.nonlinearKicks;
  bool periodic = options.periodic;
  if (periodic) periodic = FindClosedOrbit(st, model, kPropagateOptics, 0.0).found;
  // Provides the matrix for the periodic solution, which is why it runs after the closed orbit is
  // known.
  Pass(st, model, kPropagateOptics, 0.0);
  if (periodic) periodic = PeriodicSolution(model, st.accumulatedMatrix);
  // Written back so that the points are not run as periodic when no on-momentum solution exists.
  options.periodic = periodic;
  r.periodic = periodic;
  // Repeated because the phases must belong to the start values the periodic solution has just
  // set.
  Pass(st, model, kPropagateOptics, 0.0);
  // The phase covers one period: 0.35 over 12 periods gives a tune of 4.2.
  r.qx0 = static_cast<double>(model.glob.periods * st.phaseX);
  r.qy0 = static_cast<double>(model.glob.periods * st.phaseY);
  r.beta0 = io.initial.betax;
  r.alpha0 = io.initial.alphax;
  r.dispersion0 = {io.initial.etax, io.initial.etaxp, io.initial.etay, io.initial.etayp};
  r.orbit0 = {io.orbitInitial.x, io.orbitInitial.xp, io.orbitInitial.y, io.orbitInitial.yp};
  return r;
}

void RunMomentumScanPoints(MomentumScan& scan, LatticeModel& model, const std::atomic<bool>* stop,
                           const MomentumProgress& progress) {
  const int n = MomentumPointCount(scan.options.steps);
  const int half = (n - 1) / 2;
  // The step is a fraction, not percent: a range of 3 with 7 points gives half = 3 and a step of
  // 0.01. Relies on at least 3 points, since half is a divisor.
  const double step = scan.options.rangePercent / (100.0 * half);
  scan.dppPercent.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) scan.dppPercent[static_cast<size_t>(i)] = 100.0 * step * (i - half);
  // Clears the results of an earlier run, so a stopped repeat cannot show old points as valid.
  scan.valid.assign(static_cast<size_t>(n), 0);
  scan.values.assign(static_cast<size_t>(n), MomentumValues{});
  scan.stopped = false;

  std::vector<int> negative, positive;
  // With half = 3 the negative side visits 2, 1, 0 and the positive side 3, 4, 5, 6. The centre
  // belongs to the positive side alone, so no point is written twice.
  for (int k = 1; k <= half; ++k) negative.push_back(half - k);
  for (int k = 0; k <= half; ++k) positive.push_back(half + k);
  std::atomic<int> done{0};
  const auto pointDone = [&] {
    // Both sides count here, possibly on different threads, so the counter is atomic and the
    // progress callback must tolerate calls from either.
    const int d = ++done;
    if (progress) progress(d, n);
  };
  // The two sides are independent chains (each point starts from its neighbour's orbit), one
  // item each; each side writes only its own points.
  const std::array<const std::vector<int>*, 2> sides{&negative, &positive};
  ParallelOptions parallel;
  parallel.threads = scan.options.threads;
  ParallelFor(2, parallel, [&](int k) { RunSide(scan, model, *sides[static_cast<size_t>(k)], step, stop, pointDone); });
  // A stop request that arrives after the last point leaves the scan marked as complete.
  scan.stopped = stop != nullptr && stop->load() && done.load() < n;
  model.glob.initialOptics.dpp = 0.0;
}

MomentumScan RunMomentumScan(LatticeModel& model, const MomentumScanOptions& options,
                             const std::atomic<bool>* stop, const MomentumProgress& progress) {
  MomentumScan scan;
  scan.options = options;
  // Passes the scan's copy of the options, because the reference run may switch periodic off; the
  // caller's options stay unchanged.
  scan.reference = MomentumReferenceRun(model, scan.options);
  RunMomentumScanPoints(scan, model, stop, progress);
  return scan;
}

int ValidMomentumPoints(const MomentumScan& scan) {
  return static_cast<int>(std::count_if(scan.valid.begin(), scan.valid.end(), [](char v) { return v != 0; }));
}

std::string MomentumFitProblem(const MomentumScan& scan, int order) {
  // A polynomial of order n has n + 1 coefficients, so order 3 needs four valid points.
  const int needed = std::clamp(order, 0, kMaxMomentumFitOrder) + 1;
  const int valid = ValidMomentumPoints(scan);
  if (valid >= needed) return {};
  return "a fit of order " + std::to_string(needed - 1) + " needs at least " + std::to_string(needed) +
         " points with a solution; " + std::to_string(valid) + " of the " + std::to_string(scan.valid.size()) +
         " points have one";
}

std::string MomentumFitOrderProblem(int order, int points) {
  // Works from the number of points alone, so it can be asked before a scan exists: 5 points allow
  // order 4 but not 5.
  if (order + 1 <= points) return {};
  return "a fit of order " + std::to_string(order) + " needs at least " + std::to_string(order + 1) +
         " points; the scan has " + std::to_string(points) + " (order at most " + std::to_string(points - 1) + ")";
}

std::vector<double> FitMomentumQuantity(const MomentumScan& scan, int q, int order,
                                        const std::vector<double>& reference) {
  std::vector<double> x, y;
  for (size_t i = 0; i < scan.values.size(); ++i) {
    if (!scan.valid[i]) continue;
    x.push_back(scan.dppPercent[i]);
    // The reference is indexed by scan point, so it must cover the invalid points too.
    y.push_back(scan.values[i][static_cast<size_t>(q)] - (reference.empty() ? 0.0 : reference[i]));
  }
  order = std::clamp(order, 0, kMaxMomentumFitOrder);
  if (x.size() < static_cast<size_t>(order) + 1) return {};
  return PolyFit(x, y, order);
}

std::vector<double> FitToSi(const std::vector<double>& coefficients, int q) {
  std::vector<double> si(coefficients.size());
  double scale = 1.0 / kMomentumQuantities[static_cast<size_t>(q)].factor;
  for (size_t k = 0; k < si.size(); ++k) {
    si[k] = coefficients[k] * scale;
    // The fit variable is in percent, x = 100 d, so the coefficient of order k grows by 100^k.
    // With a factor of 1, a slope of 0.02 per percent becomes 2.
    scale *= 100.0;
  }
  return si;
}

std::string SiName(int q) {
  const std::string name(kMomentumQuantities[static_cast<size_t>(q)].name);
  // The suffix tells the reader that this quantity is in eV rather than joules.
  return q == kMomUloss ? name + "_eV" : name;
}

std::vector<double> SiValues(const MomentumScan& scan, int q) {
  // Invalid points stay NaN, so they cannot be mistaken for a computed zero.
  std::vector<double> v(scan.values.size(), std::nan(""));
  const double factor = kMomentumQuantities[static_cast<size_t>(q)].factor;
  for (size_t i = 0; i < v.size(); ++i) {
    if (scan.valid[i]) v[i] = scan.values[i][static_cast<size_t>(q)] / factor;
  }
  return v;
}

}  // namespace zan
