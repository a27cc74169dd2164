/*
 * Turns sampled optics into beam sizes in mm and moves the emittances and energy spread between
 * the settings store and the envelope record. The store uses nm and percent, the record m rad and
 * a fraction, so reading and applying scale in opposite directions. The plot scales are taken from
 * the finished envelope points.
 */
#include "optics/view/beam_envelope.h"

#include <cmath>

namespace zan {

void ReadEnvelopeSettings(EnvelopeSettings& envelope, const SettingsStore& settings) {
  envelope.emitX = settings.GetSetting("envel/emix") * 1e-9;
  envelope.emitY = settings.GetSetting("envel/emiy") * 1e-9;
  envelope.energySpread = settings.GetSetting("envel/sdpp") / 100.0;
  envelope.couplingPercent = settings.GetSetting("envel/erat");
}

void ApplyEnvelopeSettings(EnvelopeSettings& envelope, const LatticeSummary& summary, SettingsStore& settings) {
  if (envelope.equilibrium) {
    const double kappa = envelope.couplingPercent / 100.0;
    // The sum of both planes stays at summary.emitX: 1.1 nm with 10 % coupling gives 1.0 and 0.1
    // nm.
    envelope.emitX = summary.emitX / (1.0 + kappa);
    envelope.emitY = kappa * envelope.emitX;
    envelope.energySpread = summary.energySpread;
    // Only the coupling is stored here, so the typed emittances in the store survive a switch to
    // equilibrium values.
    settings.SetSetting("envel/erat", envelope.couplingPercent);
  } else {
    settings.SetSetting("envel/emix", envelope.emitX * 1e9);
    settings.SetSetting("envel/emiy", envelope.emitY * 1e9);
    settings.SetSetting("envel/sdpp", envelope.energySpread * 100.0);
  }
}

std::vector<EnvelopePoint> BeamEnvelope(std::span<const SamplePoint> points, const EnvelopeSettings& envelope) {
  std::vector<EnvelopePoint> beam;
  beam.reserve(points.size());
  for (const SamplePoint& p : points) {
    EnvelopePoint e;
    e.s = p.s;
    const double dx = std::fabs(envelope.energySpread * p.etax);
    const double dy = std::fabs(envelope.energySpread * p.etay);
    e.sigmaDx = 1000.0 * dx;
    e.sigmaDy = 1000.0 * dy;
    // The two parts add in quadrature: dx = 3e-4 m with emitX * betax = 1.6e-7 m² gives 0.5 mm.
    e.sigmaX = 1000.0 * std::sqrt(dx * dx + envelope.emitX * p.betax);
    e.sigmaY = 1000.0 * std::sqrt(dy * dy + envelope.emitY * p.betay);
    e.orbitX = 1000.0 * p.orbitX;
    beam.push_back(e);
  }
  return beam;
}

EnvelopeScales AutoEnvelopeScales(std::span<const EnvelopePoint> points) {
  EnvelopeScales scales;
  for (const EnvelopePoint& e : points) {
    const double x = std::fabs(e.orbitX) + e.sigmaX;
    // Infinite values are passed over so that one bad point cannot ruin the scale.
    if (std::isfinite(x) && x > scales.sigmaXMax) scales.sigmaXMax = x;
    if (std::isfinite(e.sigmaY) && e.sigmaY > scales.sigmaYMax) scales.sigmaYMax = e.sigmaY;
  }
  return scales;
}

}  // namespace zan
