// The penalty of a sextupole design: the 26 terms, each scaled to the size it has at the
// reference amplitudes and momentum, weighted by the user's weight exponent and compared with
// its target, summed in squares.
#pragma once

#include <array>

#include "core/settings/settings.h"
#include "nonlinear/chrom_model.h"

namespace zan {

// Reference amplitudes and momentum of the scaling, in the units of the settings.
struct TermScaleSettings {
  double twoJx = 30.0;  // [mm mrad]
  double twoJy = 30.0;  // [mm mrad]
  double dpp = 3.0;     // [%]
  double rfac = 4.0;    // geometric and chromatic driving terms are weighted by 10^rfac
};

using TermArray = std::array<double, kChromTermCount>;

// The size S_t of a unit of each term at the reference amplitudes and momentum.
TermArray TermScale(const TermScaleSettings& settings);

// Weight exponents w_t (0 .. 9.9): 0 removes a term, each further unit doubles its weight.
struct TermWeights {
  TermArray exponent{};
  TermWeights();  // 0 for the linear chromaticities, 1 for the others
  // The factor (2^w - 1) S_t of term t.
  double Factor(int term, const TermArray& scale) const;
};

struct PenaltyResult {
  double penalty = 0.0;   // sum of the squared weighted values
  TermArray weighted{};   // v_t
  TermArray shown{};      // modulus (complex terms) or real part (real terms)
  double largest = 0.0;   // the largest |v_t|
};

// The penalty of the current term values of `chrom` (EvaluateTerms has run); the targets of
// the real terms are chrom.options.targets. The full-ring natural parts are added to the
// chromatic terms 7, 8, 9 first.
PenaltyResult Penalty(const ChromModel& chrom, const TermWeights& weights, const TermArray& scale);

// The chrom settings of the scaling and the weights ("chrom/2jx", ..., "chrom/hwNN").
TermScaleSettings TermScaleFromSettings(const SettingsStore& settings);
TermWeights TermWeightsFromSettings(const SettingsStore& settings);

}  // namespace zan
