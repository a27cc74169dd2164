// The linear acceptances the dynamic-aperture picture is drawn against: the coupled acceptance
// curve in the x-y plane and the linear apertures over a range of momentum deviations.
#pragma once

#include <vector>

#include "core/model/lattice_model.h"
#include "tracking/core/tracking_setup.h"

namespace zan {

inline constexpr int kAcceptanceCurvePoints = 41;
inline constexpr int kMomentumAcceptanceSamples = 21;

// A point of the linear acceptance curve [mm]: the largest x and y a particle can reach with its
// share of the invariants, about the closed orbit.
struct AcceptanceCurvePoint {
  double x = 0.0, y = 0.0;
};

// 41 points from the horizontal (i = 0) to the vertical (i = 40) acceptance: for the angle
// phi = i (pi/2)/40 the vertical share r of the coupled acceptance h at the set-up's momentum,
// X = 1000 sqrt((1 - r) h beta_x), Y = 1000 sqrt(r h beta_y) with the betas at the track point.
std::vector<AcceptanceCurvePoint> LinearAcceptanceCurve(const TrackingSetup& setup,
                                                        bool elementApertures, double aperxMm,
                                                        double aperyMm);

// Outcome of one momentum of the scan.
enum class ApertureSampleStatus { kSolved = 0, kNoPeriodicSolution = 1, kNoClosedOrbit = 2 };

struct LinearApertureSample {
  double dpp = 0.0;  // fraction
  double x = 0.0;    // horizontal half-width sqrt(Ax beta_x0) [m]
  double y = 0.0;    // vertical half-width [m]
  double xco = 0.0;  // horizontal closed orbit at the lattice start [m]
  ApertureSampleStatus status = ApertureSampleStatus::kNoClosedOrbit;
};

// `samples` momentum deviations from -dppr to +dppr (the middle one dp/p = 0): closed orbit,
// periodic solution and linear acceptances at each, the orbit search of each sample starting
// from the previous one's orbit outward from the middle on each side (from the dispersion orbit
// after a sample without closed orbit). The model's initial values are those of dp/p = 0; the
// model is not changed.
std::vector<LinearApertureSample> MomentumAcceptanceScan(const LatticeModel& model, int samples,
                                                         bool elementApertures, double dppr,
                                                         double aperxMm, double aperyMm);

}  // namespace zan
