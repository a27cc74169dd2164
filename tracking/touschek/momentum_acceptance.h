// Local momentum acceptance by tracking: at sample positions along one period, particles start
// on the reference orbit with a momentum deviation and the largest surviving deviation is
// searched on each side by stepping and halving. The samples are independent and run on
// threads; every result depends only on its sample, so any thread count gives the same numbers.
#pragma once

#include <atomic>
#include <vector>

#include "core/model/lattice_model.h"
#include "numerics/parallel_for.h"

namespace zan {

struct AcceptanceSearch {
  std::vector<double> s;       // sample positions within one period [m]
  std::vector<double> maLin;   // linear acceptance per sample, the first step of the search
  std::vector<char> recompute;  // samples that are searched; the others copy the previous one
  double resolution = 1e-6;    // the search ends when the step falls below this (a fraction)
  int turns = 100;
  // Synchrotron tune of the synchronous tracking (the momentum deviation follows
  // delta cos(2 pi i nus) in turn i); 0 tracks at a fixed deviation.
  double nus = 0.0;
};

// One tracked particle: where, at which deviation, and whether it was lost.
struct AcceptanceTest {
  double s = 0.0;
  double dpp = 0.0;
  bool lost = false;
};

struct AcceptanceResult {
  std::vector<double> pos, neg;  // per sample; neg as a negative number
  // Per searched sample in sample order, the particles it tracked in the search's order.
  std::vector<std::vector<AcceptanceTest>> tests;
  bool complete = false;  // false when stopped: the acceptances are then not to be used
};

// Whether a particle (0, 0, 0, 0, dpp) started at s survives `turns` turns through the kick
// records at dpp (element apertures, with the limiting apertures of the linear acceptance at
// dp/p = 0 of the model's initial optics). On a lattice with misalignments the particle starts
// on the closed orbit of dp/p = 0 at s instead, (x_co, x'_co, y_co, y'_co, dpp), as a particle
// scattered out of the stored beam does. A deviation of -1 or below counts as lost. Stops
// (returning false) within one turn once `stop` is set.
bool SurvivesAtMomentum(const LatticeModel& model, double s, double dpp, int turns, double nus,
                        const std::atomic<bool>* stop);

// The search at one sample with first step `step` (negative for the negative side): deviations
// beyond the first step count as lost, so that the search ends and never exceeds the linear
// acceptance by more than the resolution.
double SearchAcceptance(const LatticeModel& model, double s, double step, const AcceptanceSearch& search,
                        const std::atomic<bool>* stop, std::vector<AcceptanceTest>& tests);

// The acceptance of every sample: negative then positive side at each searched sample, copies
// of the previous sample elsewhere. The stop flag is tested once per turn; progress counts
// searched samples.
AcceptanceResult TrackMomentumAcceptance(const LatticeModel& model, const AcceptanceSearch& search,
                                         const ParallelOptions& options);

}  // namespace zan
