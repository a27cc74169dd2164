/*
 * Measures tune shift with amplitude by tracking one fresh particle per step and reading the main
 * spectrum line of each plane. A surviving step hands its tune on as the comparison tune of the
 * next step in the same series, so the steps must run in order, while the shift itself is taken
 * from the folded linear tune. The vectors are sized before tracking begins, so a stopped scan
 * still returns them at full length.
 */
#include "tracking/spectrum/adts_scan.h"

#include <algorithm>
#include <cmath>

#include "core/text/format.h"

namespace zan {
namespace {

constexpr const char* kSeriesNames[3] = {"# horizontal excitation", "# coupled excitation   ",
                                         "# vertical excitation  "};
constexpr const char* kProgressNames[3] = {"Qxx ", "Qxy ", "Qyy "};
constexpr double kWeights[3][2] = {{1.0, 0.001}, {1.0, 1.0}, {0.001, 1.0}};

// Folded fractional tune and the sign that unfolds it.
struct Folded {
  double f0 = 0.0;
  double sigma = 1.0;
};
// The spectrum shows a tune only within 0 .. 0.5: 12.7 gives f0 = 0.3 and sigma = -1, since its
// line moves down as the tune rises. A line found at 0.29 then means a shift of (0.29 - 0.3) * -1
// = +0.01.
Folded Fold(double q) {
  const double f = q - std::trunc(q);
  return f <= 0.5 ? Folded{f, 1.0} : Folded{1.0 - f, -1.0};
}

// Frequency of the plane's main line, if the spectrum has one.
std::optional<double> MainLine(const TuneSpectrum& spectrum, int plane) {
  for (const SpectrumPeak& p : spectrum.Peaks(plane)) {
    if (p.main) return p.frequency;
  }
  return std::nullopt;
}

void UpdateRanges(AdtsResult& r, double twoJx, double twoJy, double dqx, double dqy) {
  r.twoJxMax = std::max(r.twoJxMax, twoJx);
  r.twoJyMax = std::max(r.twoJyMax, twoJy);
  if (dqx != kAdtsLost) {
    r.dqxMin = std::min(r.dqxMin, dqx);
    r.dqxMax = std::max(r.dqxMax, dqx);
  }
  if (dqy != kAdtsLost) {
    r.dqyMin = std::min(r.dqyMin, dqy);
    r.dqyMax = std::max(r.dqyMax, dqy);
  }
}

}  // namespace

std::string AdtsProgressText(const AdtsStep& step) {
  return kProgressNames[step.series] + std::to_string(step.step) + "/" + std::to_string(step.steps);
}

AdtsResult RunAdtsScan(const TrackingSetup& setup, const AdtsOptions& options,
                       const std::atomic<bool>* stop,
                       const std::function<void(const AdtsStep&)>& onStep,
                       const std::function<void(const AdtsStep&)>& onResult) {
  AdtsResult result;
  const int n = std::max(1, options.steps);
  const TrackPointValues& tp = setup.TrackPoint();
  result.betax = tp.betax;
  result.betay = tp.betay;
  result.tuneX = setup.TuneX();
  result.tuneY = setup.TuneY();
  const Folded fold[2] = {Fold(result.tuneX), Fold(result.tuneY)};
  const double ax = setup.Acceptance().ax, ay = setup.Acceptance().ay;
  for (int s = 0; s < 3; ++s) {
    AdtsSeries& series = result.series[static_cast<size_t>(s)];
    series.name = kSeriesNames[s];
    for (auto* v : {&series.twoJx, &series.twoJy, &series.dqx, &series.dqy}) v->assign(static_cast<size_t>(n + 1), 0.0);
  }
  for (int s = 0; s < 3; ++s) {
    AdtsSeries& series = result.series[static_cast<size_t>(s)];
    // A much smaller vertical acceptance gets fewer steps: with ax = 4, ay = 1 and n = 50, 0.3 * 4
    // > 1 gives g = 0.5 * 50 = 25, and steps 26 .. 50 are marked lost. If g rounds to 0, no step
    // reaches the division by g.
    const int g = s == 2 && 0.3 * ax > ay ? static_cast<int>(std::lround(std::sqrt(ay / ax) * n)) : n;
    series.stepsDone = g;
    const double wx = kWeights[s][0], wy = kWeights[s][1];
    // Vertical share of the total invariant h; with ax = ay the horizontal series has r =
    // 0.001/1.001. A step needs a main line in both planes, so the weaker plane is still excited a
    // little.
    const double r = wy * ay / (wy * ay + wx * ax);
    const double h = setup.CoupledAcceptance(options.elementApertures, r, options.aperxMm, options.aperyMm);
    double compareX = result.tuneX, compareY = result.tuneY;
    for (int j = 1; j <= n; ++j) {
      const size_t k = static_cast<size_t>(j);
      if (j > g) {
        series.dqx[k] = series.dqy[k] = kAdtsLost;
        continue;
      }
      const double twoJx = j * (1.0 - r) * h / g, twoJy = j * r * h / g;
      series.twoJx[k] = twoJx;
      series.twoJy[k] = twoJy;
      AdtsStep step;
      step.series = s;
      step.step = j;
      step.steps = g;
      step.start = tp.orbit;
      step.start[0] += 1e-8;
      // At zero offset 2J = beta x'^2, so 2J = 1e-6 and beta = 10 m give an angle of 3.2e-4.
      step.start[1] += std::sqrt(twoJx / tp.betax);
      step.start[2] += 1e-8;
      step.start[3] += std::sqrt(twoJy / tp.betay);
      if (onStep) onStep(step);
      PhaseSpaceRun run;
      run.Start(step.start);
      const TurnsRun tracked = run.Track(setup, options.turns, stop);
      if (tracked.stopped) return result;
      LineIdentification lines;
      std::optional<double> fx, fy;
      if (!tracked.lost &&
          run.Analyse(options.turns, options.fft, compareX, compareY, setup.Periods(), lines)) {
        fx = MainLine(run.Spectrum(), kPlaneX);
        fy = MainLine(run.Spectrum(), kPlaneY);
      }
      // Analyse also fails when the number of turns is no valid power of two, and the step then
      // counts as lost. A tune outside the tune range does not, because found is independent of
      // inRange.
      step.lost = !fx || !fy || !lines.found;
      if (step.lost) {
        series.dqx[k] = series.dqy[k] = kAdtsLost;
      } else {
        step.tuneX = *lines.tuneX;
        step.tuneY = *lines.tuneY;
        // IdentifyLines picks the side of the half integer from this tune: a linear 12.7 with a
        // line at 0.29 gives 13 - 0.29 = 12.71. After a lost step the last surviving tune stays in
        // use.
        compareX = std::round(result.tuneX) + fold[0].sigma * *fx;
        compareY = std::round(result.tuneY) + fold[1].sigma * *fy;
        series.dqx[k] = (*fx - fold[0].f0) * fold[0].sigma;
        series.dqy[k] = (*fy - fold[1].f0) * fold[1].sigma;
      }
      UpdateRanges(result, twoJx, twoJy, series.dqx[k], series.dqy[k]);
      if (onResult) onResult(step);
    }
  }
  if (options.analytic) {
    const AdtsCoefficients& c = *options.analytic;
    for (AdtsSeries& series : result.series) {
      series.analyticDqx.resize(series.twoJx.size());
      series.analyticDqy.resize(series.twoJx.size());
      for (size_t k = 0; k < series.twoJx.size(); ++k) {
        series.analyticDqx[k] = c.axx * series.twoJx[k] + c.axy * series.twoJy[k];
        series.analyticDqy[k] = c.axy * series.twoJx[k] + c.ayy * series.twoJy[k];
      }
    }
  }
  result.complete = true;
  return result;
}

std::string AdtsText(const AdtsResult& result) {
  std::string text = "# amplitude dependant tune shifts\n# betas at trackpoint and tunes:\n";
  text += FormatFixed(result.betax, 12, 6) + " " + FormatFixed(result.betay, 12, 6) + " " +
          FormatFixed(result.tuneX, 12, 8) + " " + FormatFixed(result.tuneY, 12, 8) + "\n";
  text += "# X-amp [rad m]   Y-amp [rad m]   dQx              dQy\n";
  for (const AdtsSeries& series : result.series) {
    text += series.name + "\n";
    for (size_t k = 1; k < series.twoJx.size(); ++k) {
      text += FormatFixed(series.twoJx[k], -10, 2) + " " + FormatFixed(series.twoJy[k], -10, 2);
      // Both shifts are marked together, so testing one is enough; a lost step keeps its row with
      // the amplitudes only.
      if (series.dqx[k] != kAdtsLost) {
        text += " " + FormatFixed(series.dqx[k], -10, 2) + " " + FormatFixed(series.dqy[k], -10, 2);
      }
      text += "\n";
    }
  }
  return text;
}

}  // namespace zan
