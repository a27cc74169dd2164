/*
 * Turns period, field and gap of an undulator into pole strengths and cell lengths, and returns an
 * empty factor list when there is nothing to bend.
 */
#include "optics/maps/undulator_poles.h"

#include <algorithm>
#include <cmath>

namespace zan {

UndulatorPoles MakeUndulatorPoles(const UndulatorParams& u, double length, double brho) {
  UndulatorPoles p;
  const double lambda = u.period;
  const double periods = lambda > 0.0 ? std::nearbyint(length / lambda) : 0.0;
  // The negated test also rejects a NaN period count.
  if (!(periods >= 2.0) || brho == 0.0) return p;
  const int w = static_cast<int>(std::min(periods, kMaxUndulatorPeriods));
  p.factors.reserve(static_cast<size_t>(2 * w));
  p.factors.push_back(-0.25);
  p.factors.push_back(0.75);
  for (int i = 0; i < w - 2; ++i) {
    p.factors.push_back(-1.0);
    p.factors.push_back(1.0);
  }
  p.factors.push_back(-0.75);
  p.factors.push_back(0.25);
  p.poleLength = lambda * u.f1 / 2.0;
  // Two cells of ld + lp + ld fill one period exactly.
  p.driftLength = lambda * (1.0 - u.f1) / 4.0;
  p.invRho = u.bmax / brho;
  p.peakAngle = p.poleLength * p.invRho;
  p.fringe = u.gap > 0.0 ? lambda * (u.f1 - u.f2) / (4.0 * u.gap) : 0.0;
  return p;
}

}  // namespace zan
