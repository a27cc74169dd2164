// Beam envelopes along the lattice for the optics window's envelope plot: the rms beam sizes
// from the emittances, the energy spread and the sampled optics, and the emittance choices of
// the envelope dialog (equilibrium values of the ring or values typed in).
#pragma once

#include <span>
#include <vector>

#include "core/settings/settings.h"
#include "optics/output/fine_sampling.h"
#include "optics/parameters/lattice_summary.h"

namespace zan {

// The envelope dialog's settings. Emittances in m rad, the energy spread a fraction.
struct EnvelopeSettings {
  bool show = false;        // "Show Beam Envelopes"
  bool equilibrium = true;  // "use equilibrium values" (else "use input values:")
  double couplingPercent = 10.0;  // emittance coupling kappa [%]
  double emitX = 1e-9;
  double emitY = 1e-9;
  double energySpread = 0.01;
};

// Loads the numbers from "envel/emix", "envel/emiy" [nm], "envel/sdpp" [%], "envel/erat" [%];
// the two switches are kept.
void ReadEnvelopeSettings(EnvelopeSettings& envelope, const SettingsStore& settings);

// With equilibrium values: kappa = coupling/100, emitX = emitX0/(1 + kappa), emitY = kappa emitX
// and the energy spread of the summary; stores "envel/erat". With input values the numbers are
// kept and stored as "envel/emix", "envel/emiy", "envel/sdpp".
void ApplyEnvelopeSettings(EnvelopeSettings& envelope, const LatticeSummary& summary, SettingsStore& settings);

// The beam at one sampled point, all in mm.
struct EnvelopePoint {
  double s = 0.0;        // [m]
  double sigmaDx = 0.0;  // |sigma_delta Dx|, the part of the size from the energy spread
  double sigmaDy = 0.0;
  double sigmaX = 0.0;   // sqrt(sigmaDx^2 + emitX betax)
  double sigmaY = 0.0;
  double orbitX = 0.0;
};

std::vector<EnvelopePoint> BeamEnvelope(std::span<const SamplePoint> points, const EnvelopeSettings& envelope);

// Full scales of the two envelope panels [mm]: x from -sigmaXMax to sigmaXMax, y from 0 to
// sigmaYMax.
struct EnvelopeScales {
  double sigmaXMax = 0.001;
  double sigmaYMax = 0.001;
};

// The largest |x| + sigmaX and the largest sigmaY over the points, each at least 0.001 mm, so
// that no envelope curve leaves its panel.
EnvelopeScales AutoEnvelopeScales(std::span<const EnvelopePoint> points);

}  // namespace zan
