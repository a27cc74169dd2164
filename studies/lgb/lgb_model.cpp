#include "studies/lgb/lgb_model.h"

#include <array>
#include <cmath>

namespace zan {
namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kElectronRestEnergy = 511003.37;  // [eV]
constexpr double kPi = 3.14159265358979323846;
// Optimum of a homogeneous bend with D = D' = 0 at one end: waist at 3/8 of the length with
// beta* = sqrt(3/320) L.
constexpr double kSuppressorWaist = 0.375;
constexpr double kSuppressorBeta = 0.0968245836551854;

// Integral of H over slice i. Inside a slice of constant curvature b the dispersion is
// quadratic, its slope linear, beta quadratic and alpha linear in the distance t from the slice
// start, so H(t) = gammaT D^2 + 2 alpha D D' + beta D'^2 is a polynomial of degree four: the
// three-point Gauss-Legendre rule (exact to degree five) integrates it exactly. (The boundary
// values u and v alone, a trapezoid, would overrate I5 by percents at a dozen slices, and an
// optimiser would exploit that error.)
double SliceIntegralOfH(const LgbProfile& p, size_t i) {
  static constexpr double kNode = 0.7745966692414834;  // sqrt(3/5)
  static constexpr std::array<double, 3> kNodes{-kNode, 0.0, kNode};
  static constexpr std::array<double, 3> kWeights{5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
  const double ds = p.ds[i];
  double sum = 0.0;
  for (size_t k = 0; k < kNodes.size(); ++k) {
    const double t = 0.5 * ds * (1.0 + kNodes[k]);
    const double d = p.d[i] + p.dp[i] * t + 0.5 * p.b[i] * t * t;
    const double dp = p.dp[i] + p.b[i] * t;
    const double beta = p.beta[i] - 2.0 * p.alpha[i] * t + p.gammaT * t * t;
    const double alpha = p.alpha[i] - p.gammaT * t;
    sum += kWeights[k] * (p.gammaT * d * d + 2.0 * alpha * d * dp + beta * dp * dp);
  }
  return sum * ds;
}

}  // namespace

LgbConstants MakeLgbConstants(double energyGeV, double angleDeg, double length) {
  LgbConstants c;
  c.energy = energyGeV;
  c.brho = energyGeV * 1e9 / kSpeedOfLight;
  c.gamma = energyGeV * 1e9 / kElectronRestEnergy;
  c.phi = angleDeg * kPi / 180.0;
  c.length = length;
  c.h0 = c.phi / length;
  return c;
}

LgbProfile HomogeneousLgbProfile(const LgbConstants& c, int n) {
  LgbProfile p;
  const auto slices = static_cast<size_t>(n);
  p.b.assign(slices, c.h0);
  p.ds.assign(slices, (c.phi / n) / c.h0);
  for (auto* boundary : {&p.s, &p.beta, &p.alpha, &p.d, &p.dp}) boundary->assign(slices + 1, 0.0);
  p.u.assign(slices, 0.0);
  p.v.assign(slices, 0.0);
  return p;
}

void ComputeLgbOptics(LgbProfile& p, const LgbConstants& c) {
  const size_t n = p.b.size();
  const LgbStart& st = p.start;
  p.gammaT = (1.0 + st.alpha0 * st.alpha0) / st.beta0;
  p.s[0] = 0.0;
  for (size_t i = 0; i < n; ++i) p.s[i + 1] = p.s[i] + p.ds[i];
  for (size_t i = 0; i <= n; ++i) {
    const double s = p.s[i];
    p.beta[i] = st.beta0 - 2.0 * st.alpha0 * s + p.gammaT * s * s;
    p.alpha[i] = st.alpha0 - p.gammaT * s;
  }
  p.d[0] = st.d0;
  p.dp[0] = st.dp0;
  for (size_t i = 0; i < n; ++i) {
    p.dp[i + 1] = p.dp[i] + p.b[i] * p.ds[i];
    p.d[i + 1] = p.d[i] + p.dp[i] * p.ds[i] + p.b[i] * p.ds[i] * p.ds[i] / 2.0;
  }
  const auto h = [&](size_t i) {
    return p.gammaT * p.d[i] * p.d[i] + 2.0 * p.alpha[i] * p.d[i] * p.dp[i] +
           p.beta[i] * p.dp[i] * p.dp[i];
  };
  p.i2 = p.i3 = p.i5 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double ab = std::abs(p.b[i]);
    const double b3 = ab * ab * ab;
    p.u[i] = b3 * h(i);
    p.v[i] = b3 * h(i + 1);
    p.i5 += b3 * SliceIntegralOfH(p, i);
    p.i2 += p.b[i] * p.b[i] * p.ds[i];
    p.i3 += b3 * p.ds[i];
  }
  const double g2 = c.gamma * c.gamma;
  p.emittance = g2 * kLgbCq * p.i5 / p.i2;
  p.u0 = g2 * g2 * kLgbCu * p.i2 / c.phi;
  p.sigmaE = c.gamma * std::sqrt(kLgbCq * p.i3 / p.i2 / 2.0);
}

LgbStart LgbStartOf(LgbMode mode, double focusBeta, double focusValue) {
  LgbStart st;
  if (mode == LgbMode::kHalfSymmetric) {
    st.beta0 = focusBeta;
    st.d0 = focusValue;
  } else {
    st.beta0 = focusBeta + focusValue * focusValue / focusBeta;
    st.alpha0 = focusValue / focusBeta;
  }
  return st;
}

LgbHomogeneousFigures HomogeneousLgbFigures(const LgbConstants& c, LgbMode mode) {
  LgbHomogeneousFigures f;
  const double l = c.length;
  const double h = c.h0;
  const double twelveRoot15 = 12.0 * std::sqrt(15.0);
  f.i2 = h * h * l;
  if (mode == LgbMode::kHalfSymmetric) {
    // Half of a bend of length 2L and angle 2 phi at its minimum-emittance optics:
    // beta_c = 2L/sqrt(60), D_c = (2L)(2 phi)/24, I5 = half of h^5 (2L)^4 / (12 sqrt 15).
    f.i5 = 8.0 * std::pow(l, 4) * std::pow(h, 5) / twelveRoot15;
    f.focusBeta = l / std::sqrt(15.0);
    f.focusValue = l * c.phi / 6.0;
  } else {
    f.i5 = 3.0 * std::pow(l, 4) * std::pow(h, 5) / twelveRoot15;
    f.focusBeta = kSuppressorBeta * l;
    f.focusValue = kSuppressorWaist * l;
  }
  f.start = LgbStartOf(mode, f.focusBeta, f.focusValue);
  const double g2 = c.gamma * c.gamma;
  f.emittance = g2 * kLgbCq * f.i5 / f.i2;
  f.u0 = g2 * g2 * kLgbCu * h;
  f.sigmaE = c.gamma * std::sqrt(kLgbCq * std::pow(std::abs(h), 3) * l / (2.0 * f.i2));
  return f;
}

}  // namespace zan
