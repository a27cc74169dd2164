// Closed forms of the Touschek study: the RF bucket against the independent numbers of the
// hmba reference, the linear momentum acceptance, the local rates and the gas lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "numerics/touschek.h"
#include "tests/reference_json.h"
#include "tests/shared_data.h"
#include "tracking/touschek/touschek_physics.h"

namespace zan {
namespace {

TEST(TouschekRf, BucketOfTheHmbaReference) {
  const std::string json = test::ReadText(test::kShared / "reference" / "hmba_tracking.json");
  if (json.empty()) GTEST_SKIP() << "shared reference data not found under " << test::kShared.string();
  const double v = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "voltage_V"}).at(0);
  const double h = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "harmonic_number"}).at(0);
  const double u0 = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "U0_eV"}).at(0);
  const double alpha = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "momentum_compaction"}).at(0);
  const double bucket = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "bucket_height"}).at(0);
  const double nus = test::JsonNumbersAt(json, {"momentum_acceptance", "rf", "synchrotron_tune"}).at(0);
  const double sigmaDelta = test::JsonNumbersAt(json, {"touschek", "derived", "sigma_delta"}).at(0);
  const double length = test::JsonNumbersAt(json, {"touschek", "derived", "bunch_length_m"}).at(0);
  const double circumference = 843.977214474142;  // 32 hmba cells
  double sigmaS = 0.0, deltaRf = 0.0, tune = 0.0;
  RfBucket(u0, v, 6e9, alpha, h, circumference, sigmaDelta, sigmaS, deltaRf, tune);
  EXPECT_NEAR(deltaRf / bucket, 1.0, 1e-6);
  EXPECT_NEAR(tune / nus, 1.0, 1e-6);
  EXPECT_NEAR(sigmaS / length, 1.0, 1e-4);
}

// Textbook forms: sin(phi_s) = U0/V, nu_s^2 = h alpha V cos(phi_s)/(2 pi E),
// sigma_s = C alpha sigma_delta/(2 pi nu_s), and the bucket height
// sqrt(2 U0/(pi alpha h E) (cot(phi_s) - (pi/2 - phi_s))).
TEST(TouschekRf, TextbookFormulas) {
  struct Case {
    double u0, v, e, alpha, h, c;
  };
  const Case cases[] = {{1e5, 1e6, 1.5e9, 1e-3, 100, 60}, {5e5, 1.2e6, 3e9, 2e-4, 416, 240},
                        {2.5e6, 6e6, 6e9, 8.5e-5, 992, 844}, {1e5, 1e6, 1.5e9, -1e-3, 100, 60}};
  for (const Case& k : cases) {
    double sigmaS = 0.0, deltaRf = 0.0, nus = 0.0;
    RfBucket(k.u0, k.v, k.e, k.alpha, k.h, k.c, 1e-3, sigmaS, deltaRf, nus);
    double phi = std::asin(k.u0 / k.v);
    if (k.alpha < 0) phi = std::numbers::pi - phi;
    const double wantNus = std::sqrt(std::abs(k.h * k.alpha * k.v * std::cos(phi) / (2 * std::numbers::pi * k.e)));
    const double wantSigmaS = k.c * std::abs(k.alpha) * 1e-3 / (2 * std::numbers::pi * wantNus);
    const double q = k.v / k.u0;
    const double wantBucket = std::sqrt(2 * k.u0 / (std::numbers::pi * std::abs(k.alpha) * k.h * k.e) *
                                        (std::sqrt(q * q - 1) - std::acos(1 / q)));
    EXPECT_NEAR(nus / wantNus, 1.0, 1e-12) << k.u0;
    EXPECT_NEAR(sigmaS / wantSigmaS, 1.0, 1e-12) << k.u0;
    EXPECT_NEAR(deltaRf / wantBucket, 1.0, 1e-12) << k.u0;
  }
}

TEST(TouschekRf, NoBucketWhenTheLossReachesTheVoltage) {
  double sigmaS = 0.0, deltaRf = 1.0, nus = 1.0;
  RfBucket(2e6, 1e6, 3e9, 1e-3, 100, 240.0, 1e-3, sigmaS, deltaRf, nus);
  EXPECT_EQ(sigmaS, 240.0);
  EXPECT_EQ(deltaRf, 0.0);
  EXPECT_EQ(nus, 0.0);
  EXPECT_EQ(GasBremsstrahlungLifetime(deltaRf, 7, 2, 1e-7), 1e-12);
  EXPECT_EQ(RfBucketProblem(2e6, 1e6, 1e-3), "no RF bucket: the voltage 1 MV is below the energy loss per turn 2 MV");
  EXPECT_EQ(RfBucketProblem(1e6, 2e6, 1e-3), "");
  EXPECT_EQ(RfBucketProblem(0.0, 2e6, 1e-3), "no RF bucket: the lattice loses no energy per turn (it has no bends)");
  EXPECT_EQ(RfBucketProblem(1e6, 2e6, 0.0), "no RF bucket: the momentum compaction is zero");
}

TEST(TouschekLinearAcceptance, ApertureOverAmplitudeOfTheSmallestElement) {
  const std::vector<ApertureOptics> elements = {{20.0, 10.0, 0.1}, {10.0, 4.0, 0.2}, {0.0, 1.0, 5.0}};
  // H = 1e-3 m: 20/(0.1 + 0.1) = 100 mm and 10/(sqrt(4e-3) + 0.2) = 38.2 mm; the element
  // without aperture sets no limit.
  EXPECT_NEAR(LinearMomentumAcceptance(1e-3, elements), 0.010 / (std::sqrt(4e-3) + 0.2), 1e-15);
  EXPECT_NEAR(LinearMomentumAcceptance(0.0, elements), 0.010 / 0.2, 1e-15);
  // Without dispersion anywhere the start value 1e6 mm stays: an acceptance of 1000.
  EXPECT_EQ(LinearMomentumAcceptance(0.0, {{20.0, 10.0, 0.0}}), 1000.0);
  EXPECT_EQ(LinearMomentumAcceptance(1e-3, {}), 1000.0);
}

TEST(TouschekRates, SidesWithOneAcceptanceEqualTheLinearRate) {
  const double kT = 3e-13, gamma = 11741.8, volume = 2e-15, divergence = 4e-6;
  for (const double delta : {0.01, 0.03, 0.06}) {
    const double one = TouschekRateLinear(delta, kT, gamma, volume, divergence);
    EXPECT_NEAR(TouschekRateSides(delta, delta, kT, gamma, volume, divergence) / one, 1.0, 1e-14);
    const double zeta = std::pow(delta / (gamma * divergence), 2);
    EXPECT_NEAR(one / (TouschekC(zeta) * kT / (delta * delta * volume * divergence) + 1e-20), 1.0, 1e-14);
  }
  // Each side with its own acceptance: the mean of the two one-acceptance rates.
  const double a = TouschekRateLinear(0.02, kT, gamma, volume, divergence);
  const double b = TouschekRateLinear(0.05, kT, gamma, volume, divergence);
  EXPECT_NEAR(TouschekRateSides(0.02, 0.05, kT, gamma, volume, divergence) / ((a + b) / 2), 1.0, 1e-12);
  EXPECT_EQ(TouschekRateLinear(5e-11, kT, gamma, volume, divergence), 1000.0);
  EXPECT_EQ(TouschekRateSides(0.02, 0.0, kT, gamma, volume, divergence), 1000.0);
  EXPECT_EQ(TouschekRateSides(0.0, 0.02, kT, gamma, volume, divergence), 1000.0);
}

TEST(TouschekGas, LifetimesForAStatedGas) {
  // 3 GeV, F_el = 5, Z = 7, N = 2, 1 pbar = 1e-7 Pa; bucket height 3 %.
  const double gamma = 3e9 / 511003.37;
  EXPECT_NEAR(GasElasticLifetime(gamma, 5.0, 7, 2, 1e-7) / 194762056359.9773, 1.0, 1e-12);
  EXPECT_NEAR(GasBremsstrahlungLifetime(0.03, 7, 2, 1e-7).value() / 286680.91351844044, 1.0, 1e-12);
  // Both go with 1/(Z^2 N P) apart from the logarithm of the bremsstrahlung.
  EXPECT_NEAR(GasElasticLifetime(gamma, 5.0, 1, 1, 1e-7) / GasElasticLifetime(gamma, 5.0, 7, 2, 1e-7), 98.0,
              1e-9);
}

}  // namespace
}  // namespace zan
