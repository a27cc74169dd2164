/*
 * Computes the reference lines for the dynamic aperture from linear optics alone, without tracking
 * particles. The curve in the x-y plane varies the sharing of the invariant between the planes at
 * one momentum. The momentum scan solves orbit, optics and acceptance anew for each deviation, on
 * a private copy of the model whose initial values pass the orbit from one sample to the next.
 */
#include "tracking/aperture/da_acceptance.h"

#include <cmath>
#include <numbers>

#include "optics/solution/closed_orbit.h"
#include "optics/solution/optics_state.h"
#include "optics/solution/periodic_solution.h"
#include "tracking/aperture/acceptance.h"
#include "tracking/core/kick_sequence.h"

namespace zan {

std::vector<AcceptanceCurvePoint> LinearAcceptanceCurve(const TrackingSetup& setup,
                                                        bool elementApertures, double aperxMm,
                                                        double aperyMm) {
  const double ax = setup.Acceptance().ax, ay = setup.Acceptance().ay;
  const double bx = setup.TrackPoint().betax, by = setup.TrackPoint().betay;
  std::vector<AcceptanceCurvePoint> curve;
  curve.reserve(kAcceptanceCurvePoints);
  for (int i = 0; i < kAcceptanceCurvePoints; ++i) {
    // Steps of 90 / 40 = 2.25 degrees, both ends included.
    const double phi = i * (std::numbers::pi / 2.0) / (kAcceptanceCurvePoints - 1);
    const double s = std::sin(phi) * std::sin(phi), c = std::cos(phi) * std::cos(phi);
    // Runs from r = 0 at phi = 0 to r = 1 at 90 degrees; with equal acceptances and betas, 45
    // degrees gives r = 0.5. The test on ax avoids 0/0 when both acceptances vanish.
    const double r = ax > 0.0 ? ay * s / (ay * s + ax * (by / bx) * c) : 0.0;
    const double h = setup.CoupledAcceptance(elementApertures, r, aperxMm, aperyMm);
    curve.push_back({1000.0 * std::sqrt((1.0 - r) * h * bx), 1000.0 * std::sqrt(r * h * by)});
  }
  return curve;
}

namespace {

// One sample at dpp, its orbit search starting from the model's initial orbit (left at the
// closed orbit when one is found).
LinearApertureSample ApertureAt(LatticeModel& model, const TwissValues& start, double dpp,
                                bool elementApertures, double aperxMm, double aperyMm) {
  LinearApertureSample sample;
  sample.dpp = dpp;
  OpticsState st;
  st.nonlinearKicks = true;
  model.glob.initialOptics.dpp = dpp;
  // Restored for each sample, because the periodic solution of the sample before has replaced
  // these values.
  model.glob.initialOptics.initial = start;
  if (!FindClosedOrbit(st, model, OrbitErrorFlags(model), dpp).found) {
    // The failed search may have left a useless orbit, so the next one starts from dispersion
    // times dp/p. The sample keeps its initial status, no closed orbit.
    model.glob.initialOptics.orbitInitial = {start.etax * dpp, start.etaxp * dpp, start.etay * dpp,
                                             start.etayp * dpp};
    return sample;
  }
  sample.xco = model.glob.initialOptics.orbitInitial.x;
  // Needs the one-turn matrix that the orbit search left in the state, so it cannot come first.
  if (!PeriodicSolution(model, st.accumulatedMatrix)) {
    sample.status = ApertureSampleStatus::kNoPeriodicSolution;
    return sample;
  }
  sample.status = ApertureSampleStatus::kSolved;
  // Starts from the initial optics just solved, hence only after both steps have succeeded.
  const LinearAcceptanceResult a = LinearAcceptance(model, elementApertures, aperxMm, aperyMm, dpp);
  const TwissValues& t = model.glob.initialOptics.initial;
  sample.x = std::sqrt(a.ax * t.betax);
  sample.y = std::sqrt(a.ay * t.betay);
  return sample;
}

}  // namespace

std::vector<LinearApertureSample> MomentumAcceptanceScan(const LatticeModel& model, int samples,
                                                         bool elementApertures, double dppr,
                                                         double aperxMm, double aperyMm) {
  if (samples < 1) return {};
  LatticeModel work = model;
  const TwissValues start = model.glob.initialOptics.initial;
  const int c = samples / 2;
  // For 21 samples c is 10, so with dppr = 0.03 index 0 gives -0.03 and index 13 gives 0.009. A
  // single sample has c = 0 and is taken at zero.
  const auto dppOf = [&](int i) { return c > 0 ? static_cast<double>(i - c) / c * dppr : 0.0; };
  std::vector<LinearApertureSample> scan(static_cast<size_t>(samples));
  // The middle comes first, as its orbit is the start for both sides.
  scan[static_cast<size_t>(c)] = ApertureAt(work, start, 0.0, elementApertures, aperxMm, aperyMm);
  const OrbitValues middle = work.glob.initialOptics.orbitInitial;
  for (int i = c - 1; i >= 0; --i) {
    scan[static_cast<size_t>(i)] = ApertureAt(work, start, dppOf(i), elementApertures, aperxMm, aperyMm);
  }
  // Without this the positive side would start from the orbit at the far negative end.
  work.glob.initialOptics.orbitInitial = middle;
  for (int i = c + 1; i < samples; ++i) {
    scan[static_cast<size_t>(i)] = ApertureAt(work, start, dppOf(i), elementApertures, aperxMm, aperyMm);
  }
  return scan;
}

}  // namespace zan
