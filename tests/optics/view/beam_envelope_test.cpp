// Beam envelopes from the sampled optics, the emittance choices and the envelope scales.
#include "optics/view/beam_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings/settings_keys.h"

namespace zan {
namespace {

// Follows the beam envelope from sampled optics to sizes in mm, then to axis scales, using numbers
// worked by hand. The emittances and energy spread behind the sizes come either from typed input
// or from the lattice summary. The settings test depends on its order: one EnvelopeSettings and
// one store pass through a read, an equilibrium apply and an input apply, each starting from what
// the last one left.
SamplePoint Point(double s, double bx, double by, double dx, double dy, double x) {
  SamplePoint p;
  p.s = s;
  p.betax = bx;
  p.betay = by;
  p.etax = dx;
  p.etay = dy;
  p.orbitX = x;
  return p;
}

TEST(BeamEnvelope, SizesFromEmittanceBetaAndEnergySpreadInMm) {
  EnvelopeSettings env;
  env.emitX = 2e-9;
  env.emitY = 5e-11;
  env.energySpread = 1e-3;
  const std::vector<SamplePoint> points = {Point(1.0, 8.0, 2.0, 0.2, -0.01, 1e-4), Point(2.0, 1.0, 4.0, 0.0, 0.0, 0.0)};
  const std::vector<EnvelopePoint> e = BeamEnvelope(points, env);
  ASSERT_EQ(e.size(), 2u);
  // sigma_D = |1e-3 * 0.2| = 0.2 mm; sigma = sqrt(0.04e-6 + 16e-9) m = sqrt(5.6e-8) m.
  EXPECT_DOUBLE_EQ(e[0].s, 1.0);
  EXPECT_NEAR(e[0].sigmaDx, 0.2, 1e-15);
  EXPECT_NEAR(e[0].sigmaDy, 0.01, 1e-15);
  EXPECT_NEAR(e[0].sigmaX, 1000.0 * std::sqrt(5.6e-8), 1e-12);
  // Both parts are equal here: 5e-11 * 2 from the emittance and (1e-3 * 0.01)^2 from the
  // dispersion, 1e-10 m^2 each.
  EXPECT_NEAR(e[0].sigmaY, 1000.0 * std::sqrt(1e-10 + 1e-10), 1e-12);
  EXPECT_NEAR(e[0].orbitX, 0.1, 1e-15);
  EXPECT_NEAR(e[1].sigmaX, 1000.0 * std::sqrt(2e-9), 1e-12);
  EXPECT_DOUBLE_EQ(e[1].sigmaDx, 0.0);

  // No vertical emittance: sigma_y is the dispersive part alone.
  env.emitY = 0.0;
  EXPECT_DOUBLE_EQ(BeamEnvelope(points, env)[0].sigmaY, BeamEnvelope(points, env)[0].sigmaDy);
}

TEST(BeamEnvelope, ScalesReachTheWidestEnvelopeAndKeepAFloor) {
  std::vector<EnvelopePoint> beam(3);
  beam[0].orbitX = -0.5;
  beam[0].sigmaX = 0.3;
  beam[1].orbitX = 0.1;
  beam[1].sigmaX = 0.6;
  beam[2].sigmaY = 0.25;
  // A NaN size must not spread into the maximum, while sigmaY of the same point still sets 0.25.
  beam[2].sigmaX = std::nan("");
  const EnvelopeScales s = AutoEnvelopeScales(beam);
  EXPECT_DOUBLE_EQ(s.sigmaXMax, 0.8);  // |x| + sigma_x of the first point
  EXPECT_DOUBLE_EQ(s.sigmaYMax, 0.25);
  // With no points the floor remains, so an axis never gets a range of zero.
  const EnvelopeScales empty = AutoEnvelopeScales({});
  EXPECT_DOUBLE_EQ(empty.sigmaXMax, 0.001);
  EXPECT_DOUBLE_EQ(empty.sigmaYMax, 0.001);
}

TEST(BeamEnvelope, EquilibriumOrInputValuesAndTheirSettings) {
  SettingsStore settings;
  RegisterAllSettings(settings);
  settings.SetSetting("envel/emix", 3.0);
  settings.SetSetting("envel/emiy", 0.5);
  settings.SetSetting("envel/sdpp", 0.08);
  settings.SetSetting("envel/erat", 4.0);
  EnvelopeSettings env;
  // The store holds emittances in units of 1e-9 and the spread in percent, so 0.08 becomes 0.0008.
  ReadEnvelopeSettings(env, settings);
  EXPECT_DOUBLE_EQ(env.emitX, 3e-9);
  EXPECT_DOUBLE_EQ(env.emitY, 0.5e-9);
  EXPECT_DOUBLE_EQ(env.energySpread, 0.0008);
  EXPECT_DOUBLE_EQ(env.couplingPercent, 4.0);

  LatticeSummary summary;
  summary.emitX = 5.2e-9;
  summary.energySpread = 9e-4;
  env.equilibrium = true;
  // Coupling shares out the summary's emittance with the sum kept: 5.2e-9 / 1.3 = 4e-9
  // horizontally and 0.3 * 4e-9 = 1.2e-9 vertically.
  env.couplingPercent = 30.0;
  ApplyEnvelopeSettings(env, summary, settings);
  EXPECT_DOUBLE_EQ(env.emitX, 4e-9);
  EXPECT_DOUBLE_EQ(env.emitY, 1.2e-9);
  EXPECT_DOUBLE_EQ(env.energySpread, 9e-4);
  EXPECT_DOUBLE_EQ(settings.GetSetting("envel/erat"), 30.0);
  EXPECT_DOUBLE_EQ(settings.GetSetting("envel/emix"), 3.0);  // input values untouched

  // Without equilibrium the summary is ignored and the typed values go back to the store in its
  // units, 2e-11 as 0.02.
  env.equilibrium = false;
  env.emitX = 7e-9;
  env.emitY = 2e-11;
  env.energySpread = 1.1e-3;
  ApplyEnvelopeSettings(env, summary, settings);
  EXPECT_DOUBLE_EQ(env.emitX, 7e-9);
  EXPECT_NEAR(settings.GetSetting("envel/emix"), 7.0, 1e-12);
  EXPECT_NEAR(settings.GetSetting("envel/emiy"), 0.02, 1e-15);
  EXPECT_NEAR(settings.GetSetting("envel/sdpp"), 0.11, 1e-15);
}

}  // namespace
}  // namespace zan
