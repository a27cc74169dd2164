/*
 * Carries the study inputs between the settings store and the 1-based TouschekInputs, and limits
 * or formats one value at a time by its table row. Both settings loops start at the coupling,
 * because the energy has no key and is handed in by the caller.
 */
#include "tracking/touschek/touschek_fields.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/text/format.h"

namespace zan {

TouschekInputs TouschekInputsFromSettings(const SettingsStore& settings, double energy) {
  TouschekInputs inputs;
  inputs[kTouschekEnergy] = energy;
  for (int k = kTouschekCoupling; k <= kTouschekInputCount; ++k) {
    // A key without a stored value leaves the default of TouschekInputs in place.
    if (const std::optional<double> v = settings.FindSetting(kTouschekInputs[static_cast<size_t>(k - 1)].key)) {
      inputs[k] = *v;
    }
  }
  return inputs;
}

void StoreTouschekInputs(const TouschekInputs& inputs, SettingsStore& settings) {
  for (int k = kTouschekCoupling; k <= kTouschekInputCount; ++k) {
    settings.SetSetting(kTouschekInputs[static_cast<size_t>(k - 1)].key, inputs[k]);
  }
}

double ClampTouschekInput(int k, double value, const TouschekInputs& inputs, double circumference) {
  const TouschekFieldInfo& info = kTouschekInputs[static_cast<size_t>(k - 1)];
  double low = info.min, high = info.max;
  // The outer max keeps the upper bound from falling under the lower one, as std::clamp requires.
  if (k == kTouschekBunches) high = std::max(low, std::min(high, inputs[kTouschekHarmonic]));
  if (k == kTouschekDs) low = std::max(low, circumference / 50000.0);
  // Must come before the clamp, which would hand a NaN back unchanged.
  if (std::isnan(value)) return low;
  return std::clamp(value, low, std::max(low, high));
}

std::string TouschekInputText(int k, double value) {
  const TouschekFieldInfo& info = kTouschekInputs[static_cast<size_t>(k - 1)];
  if (info.decimals < 0) return FormatExponent(value, info.precision, 2);
  return FormatFixed(value, info.precision, info.decimals);
}

}  // namespace zan
