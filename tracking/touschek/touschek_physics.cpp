/*
 * Evaluates the formulas behind the lifetime study as free functions without shared state.
 * ComputeTouschekBeam scales the lattice summary and calls RfBucket; its gamma, K_T and bucket
 * height are then arguments of the rate and gas formulas. Guards are mostly written as negated
 * comparisons, so that a NaN takes the same exit as a value out of range.
 */
#include "tracking/touschek/touschek_physics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/text/format.h"
#include "numerics/touschek.h"

namespace zan {
namespace {

constexpr double kGasTemperature = 300.0;  // [K]
constexpr double kAvogadro = 6.0223e23;
constexpr double kGasConstant = 8.314;

}  // namespace

std::string RfBucketProblem(double u0, double v, double alpha) {
  if (!(u0 > 0.0)) return "no RF bucket: the lattice loses no energy per turn (it has no bends)";
  if (!(v > u0)) {
    return "no RF bucket: the voltage " + FormatGeneral(v / 1e6, 6) + " MV is below the energy loss per turn " +
           FormatGeneral(u0 / 1e6, 6) + " MV";
  }
  if (alpha == 0.0) return "no RF bucket: the momentum compaction is zero";
  return {};
}

void RfBucket(double u0, double v, double e, double alpha, double h, double c, double sigmaDelta,
              double& sigmaS, double& deltaRf, double& nus) {
  // Without a bucket the bunch length becomes the full circumference, and the zero height makes
  // the Touschek rates fall back to kNoAcceptanceRate.
  if (!(u0 / v < 1.0)) {
    sigmaS = c;
    deltaRf = 0.0;
    nus = 0.0;
    return;
  }
  constexpr double pi = std::numbers::pi;
  double phi = std::asin(u0 / v);
  // For negative momentum compaction the stable phase lies on the other side of the crest: u0/v =
  // 0.5 gives pi/6 normally and 5 pi/6 here. Tangent and cosine then change sign together with
  // alpha, so both signs of alpha give the same bunch length, height and tune.
  if (alpha < 0.0) phi = pi - phi;
  sigmaS = sigmaDelta * std::sqrt(std::abs(c * c * alpha * e * std::tan(phi) / (2.0 * pi * h * u0)));
  deltaRf = std::sqrt(std::abs((1.0 / std::tan(phi) + phi - pi / 2.0) * 2.0 * u0 / (pi * e * alpha * h)));
  nus = std::sqrt(std::abs(std::cos(phi) * alpha * h * v / (2.0 * pi * e)));
}

TouschekBeam ComputeTouschekBeam(const LatticeSummary& summary, double latticeEnergy,
                                 const TouschekInputs& inputs) {
  TouschekBeam b;
  const double r = inputs[kTouschekEnergy] / latticeEnergy;
  const double kappa = inputs[kTouschekCoupling] / 100.0;
  b.energy = 1e9 * inputs[kTouschekEnergy];
  b.gamma = b.energy / kElectronRestEnergy;
  b.circumference = summary.length;
  // The loss grows with the fourth power of the energy, so doubling the energy gives 16 times the
  // loss. The factor 1000 brings the summary's value to eV.
  b.energyLoss = r * r * r * r * 1000.0 * summary.energyLoss;
  b.sigmaDelta = r * summary.energySpread;
  // The coupling shares out the emittance and keeps the sum of both planes. With r = 1, kappa =
  // 0.01 and no vertical emittance in the summary, the planes get 1/1.01 and 0.01/1.01 of the
  // horizontal one.
  b.emitX = (r * r * summary.emitX + kappa * summary.emitY) / (1.0 + kappa);
  b.emitY = (r * r * kappa * summary.emitX + summary.emitY) / (1.0 + kappa);
  // Current per bunch times revolution time: 400 mA in 400 bunches on 299.79 m is 1 mA for 1 us,
  // or 1 nC.
  b.charge = (0.001 * inputs[kTouschekCurrent] / inputs[kTouschekBunches]) * b.circumference / kSpeedOfLight;
  b.voltage = 1e6 * inputs[kTouschekVoltage];
  b.harmonic = inputs[kTouschekHarmonic];
  b.alphaC = summary.alphaC;
  RfBucket(b.energyLoss, b.voltage, b.energy, b.alphaC, b.harmonic, b.circumference, b.sigmaDelta,
           b.sigmaS, b.deltaRf, b.nus);
  b.kT = kElectronRadius * kElectronRadius * kSpeedOfLight * b.charge /
         (kEightPiElectronCharge * b.gamma * b.gamma * b.gamma);
  return b;
}

double LinearMomentumAcceptance(double curlyH, const std::vector<ApertureOptics>& elements) {
  double least = 1e6;
  const double h = std::max(curlyH, 0.0);
  for (const ApertureOptics& e : elements) {
    if (!(e.apertureX > 0.0)) continue;
    // Millimetres over metres, hence the division by 1000 at the end: 20 mm at H = 0 and a
    // dispersion of 0.5 m give 40, returned as 0.04. The tiny term avoids a division by zero where
    // both H and the dispersion vanish.
    const double a = e.apertureX / (std::sqrt(h * std::max(e.betax, 0.0)) + std::abs(e.etax) + 1e-20);
    least = std::min(least, a);
  }
  return least / 1000.0;
}

double TouschekDivergence(double sigmaDelta, double emitX, double curlyH, double sigmaX) {
  return std::sqrt(sigmaDelta * sigmaDelta * emitX * curlyH + emitX * emitX) / sigmaX;
}

double TouschekZeta(double delta, double gamma, double divergence) {
  const double u = delta / (gamma * divergence);
  return u * u;
}

double TouschekRateLinear(double delta, double kT, double gamma, double volume, double divergence) {
  if (!(delta >= kSmallestAcceptance)) return kNoAcceptanceRate;
  return TouschekC(TouschekZeta(delta, gamma, divergence)) * kT / (delta * delta * volume * divergence) +
         kRateFloor;
}

double TouschekRateSides(double deltaPos, double deltaNeg, double kT, double gamma, double volume,
                         double divergence) {
  if (!(deltaPos >= kSmallestAcceptance) || !(deltaNeg >= kSmallestAcceptance)) return kNoAcceptanceRate;
  const double pos = TouschekC(TouschekZeta(deltaPos, gamma, divergence)) / (deltaPos * deltaPos);
  const double neg = TouschekC(TouschekZeta(deltaNeg, gamma, divergence)) / (deltaNeg * deltaNeg);
  // The factor 2 averages the two sides, so equal acceptances reproduce TouschekRateLinear.
  return kT / (2.0 * volume * divergence) * (pos + neg) + kRateFloor;
}

double GasElasticLifetime(double gamma, double elasticFactor, int z, int n, double pressure) {
  const double kEl = 2.0 * std::numbers::pi * kElectronRadius * kElectronRadius * kSpeedOfLight *
                     kAvogadro / (kGasConstant * gamma * gamma);
  return 1.0 / (kEl * elasticFactor * z * z * n * pressure / kGasTemperature);
}

std::optional<double> GasBremsstrahlungLifetime(double deltaRf, int z, int n, double pressure) {
  if (!(deltaRf > 0.0)) return 1e-12;
  if (!(deltaRf < kLargestBremsstrahlungAcceptance)) return std::nullopt;
  const double kBr = 4.0 * kElectronRadius * kElectronRadius * kSpeedOfLight * kAvogadro / 1139.018;
  return 1.0 / ((4.0 / 3.0) * kBr * std::log(1.0 / deltaRf - 0.625) *
                std::log(183.0 / std::pow(static_cast<double>(z), 0.3333)) * z * z * n * pressure /
                kGasTemperature);
}

}  // namespace zan
