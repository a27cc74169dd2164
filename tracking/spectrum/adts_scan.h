// The amplitude scan of the phase-space window: series of particles of growing invariant in
// three excitation patterns (horizontal, coupled, vertical), each tracked N turns, with the tune
// shift with amplitude from the main spectrum lines; and the "_adts.txt" table of the result.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tracking/spectrum/phase_space.h"
#include "tracking/core/tracking_setup.h"

namespace zan {

// Tune shift stored for a lost particle or a step not done.
inline constexpr double kAdtsLost = 999.0;

// The analytic tune-shift coefficients per 2J of the sextupole window (terms 12..14).
struct AdtsCoefficients {
  double axx = 0.0, axy = 0.0, ayy = 0.0;
};

struct AdtsOptions {
  int steps = 50;     // n: steps per series
  int turns = 128;    // N: a power of two 16 .. 2048
  FftParameters fft;
  bool elementApertures = true;
  double aperxMm = 30.0, aperyMm = 30.0;
  std::optional<AdtsCoefficients> analytic;  // when the sextupole window has them
};

struct AdtsSeries {
  std::string name;  // "# horizontal excitation", "# coupled excitation   ", "# vertical excitation  "
  // Steps 0..n: invariants 2J [m rad] and tune shifts (999 for a lost or missing step).
  std::vector<double> twoJx, twoJy, dqx, dqy;
  std::vector<double> analyticDqx, analyticDqy;  // empty without coefficients
  int stepsDone = 0;  // g: the steps of this series (fewer for a shortened vertical series)
};

struct AdtsResult {
  std::array<AdtsSeries, 3> series;
  bool complete = false;  // false when the scan was stopped
  double betax = 1.0, betay = 1.0;  // at the track point
  double tuneX = 0.0, tuneY = 0.0;  // linear ring tunes
  // Plot ranges over the valid points.
  double dqxMin = 0.0, dqxMax = 0.0, dqyMin = 0.0, dqyMax = 0.0, twoJxMax = 0.0, twoJyMax = 0.0;
};

// What the scan reports while it runs: the series (0..2), the step j of g, its invariants and,
// when the particle survived, the tracked tunes (the tune-diagram points).
struct AdtsStep {
  int series = 0, step = 0, steps = 0;
  Vector5 start;
  bool lost = false;
  double tuneX = 0.0, tuneY = 0.0;
};

// Runs the scan on the set-up (at its momentum). `stop` is tested once per turn; a stop ends the
// whole scan at once (no analytic values). `onStep` is called before (lost = false, tunes 0)
// and `onResult` after every step.
AdtsResult RunAdtsScan(const TrackingSetup& setup, const AdtsOptions& options,
                       const std::atomic<bool>* stop = nullptr,
                       const std::function<void(const AdtsStep&)>& onStep = {},
                       const std::function<void(const AdtsStep&)>& onResult = {});

// The "_adts.txt" table.
std::string AdtsText(const AdtsResult& result);

// The progress text of a step: "Qxx ", "Qxy " or "Qyy ", j, "/" and g.
std::string AdtsProgressText(const AdtsStep& step);

}  // namespace zan
