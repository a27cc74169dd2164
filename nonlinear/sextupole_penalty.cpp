// Term scales, weights and the penalty sum.
#include "nonlinear/sextupole_penalty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zan {

// Weighs the terms of a design and sums them into its penalty. TermScale gives each term a size
// from the reference amplitudes, TermWeights::Factor multiplies that by a factor from the user's
// exponent, and Penalty applies the product to each term's distance from its goal. The settings
// readers supply the inputs. Amplitudes and momentum are first converted from mm mrad and percent,
// so 30 and 3 become 3e-5 and 0.03.
TermArray TermScale(const TermScaleSettings& s) {
  const double jx = s.twoJx * 1e-6, jy = s.twoJy * 1e-6, d = s.dpp * 0.01;
  const double r = std::pow(10.0, s.rfac);
  const double sjx = std::sqrt(jx);
  TermArray t{};
  auto set = [&t](int from, int to, double value) {
    for (int i = from; i <= to; ++i) t[static_cast<size_t>(i)] = value;
  };
  set(0, 1, d);
  set(2, 3, jx * sjx * r);
  set(4, 6, sjx * jy * r);
  set(7, 7, jx * d * r);
  set(8, 8, jy * d * r);
  set(9, 9, sjx * d * d * r);
  set(10, 11, d * d);
  set(12, 12, jx * jx * r);
  set(13, 13, jx * jy * r);
  set(14, 14, jy * jy * r);
  set(15, 16, jx * jx * r);
  set(17, 20, jx * jy * r);
  set(21, 22, jy * jy * r);
  set(23, 24, d * d * d);
  set(25, 25, 1e-5);
  return t;
}

TermWeights::TermWeights() {
  exponent.fill(1.0);
  exponent[kTermChromX] = exponent[kTermChromY] = 0.0;
}

// Subtracting 1 makes exponent 0 remove the term exactly; exponents 1, 2 and 3 give 1, 3 and 7
// times the scale.
double TermWeights::Factor(int term, const TermArray& scale) const {
  const size_t t = static_cast<size_t>(term);
  return (std::exp2(exponent[t]) - 1.0) * scale[t];
}

PenaltyResult Penalty(const ChromModel& chrom, const TermWeights& weights, const TermArray& scale) {
  std::array<Cplx, kChromTermCount> terms = chrom.terms;
  // The natural parts go into the local copy, so chrom.terms stays as evaluated and repeated calls
  // do not add them twice.
  for (size_t i = 0; i < 3; ++i) terms[kTermH20001 + i] += chrom.natural[i];
  PenaltyResult r;
  for (int t = 0; t < kChromTermCount; ++t) {
    const size_t i = static_cast<size_t>(t);
    const bool real = kChromTerms[i].kind == ChromTermKind::kReal;
    r.shown[i] = real ? terms[i].real() : std::abs(terms[i]);
    // Real terms are measured from their target, complex ones from zero. A real term of 2.0 with
    // target 1.5 and factor 3 has weighted value 1.5 and adds 2.25.
    const double a = real ? std::abs(terms[i].real() - chrom.options.targets[i]) : std::abs(terms[i]);
    r.weighted[i] = weights.Factor(t, scale) * a;
    r.penalty += r.weighted[i] * r.weighted[i];
    r.largest = std::max(r.largest, std::abs(r.weighted[i]));
  }
  return r;
}

TermScaleSettings TermScaleFromSettings(const SettingsStore& s) {
  return {s.GetSetting("chrom/2jx"), s.GetSetting("chrom/2jy"), s.GetSetting("chrom/dpp"),
          s.GetSetting("chrom/rfac")};
}

TermWeights TermWeightsFromSettings(const SettingsStore& s) {
  TermWeights w;
  for (int t = 0; t < kChromTermCount; ++t) {
    char key[16];
    std::snprintf(key, sizeof key, "chrom/hw%02d", t);
    // A missing setting gives exponent 0 and so switches the term off, unlike the constructor's
    // default of 1 for most terms. Term 7 is read from "chrom/hw07".
    w.exponent[static_cast<size_t>(t)] = std::clamp(s.GetSettingInt(key).value_or(0), 0, 9);
  }
  return w;
}

}  // namespace zan
