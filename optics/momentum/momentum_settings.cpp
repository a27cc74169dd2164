/*
 * Loads and saves the momentum window's state and its stored target polynomials through a
 * key-value settings store. Reading repairs values it cannot use, so what it returns can go
 * straight into a scan or an index; writing stores the fields unchanged. The two target functions
 * run the same double loop and share the filter and the key builder, so what one writes the other
 * finds again.
 */
#include "optics/momentum/momentum_settings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zan {

namespace {
constexpr std::string_view kStoredTargetNames[] = {"qx", "qy", "dpath"};

// The quantity's name in lower case without blanks, as the keys spell it.
std::string KeyName(int q) {
  std::string name;
  // The cast to unsigned char is needed because std::tolower is undefined for negative character
  // values.
  for (const char c : kMomentumQuantities[static_cast<size_t>(q)].name) {
    if (c != ' ') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// The coefficient number follows the name directly: Dpath with k = 3 gives "tmom/dpath3".
std::string TargetKey(int q, int k) { return "tmom/" + KeyName(q) + std::to_string(k); }
}  // namespace

MomentumWindowSettings ReadMomentumSettings(const SettingsStore& store, int screenWidth, int screenHeight) {
  MomentumWindowSettings s;
  const auto integer = [&store](std::string_view key, int fallback) {
    return store.GetSettingInt(key).value_or(fallback);
  };
  s.rangePercent = store.GetSetting("tshift/range");
  // A NaN fails both comparisons of the range test, so it is replaced as well.
  if (!UsableMomentumRange(s.rangePercent)) s.rangePercent = 3.0;
  s.steps = std::clamp(integer("tshift/steps", 50), 0, kMaxMomentumSteps);
  s.order = std::clamp(integer("tshift/nford", 2), 0, kMaxMomentumFitOrder);
  s.mode = integer("tshift/pmode", 0);
  // The mode later indexes kMomentumPlotModes without a further check, so it has to lie in 0 ...
  // 19 here.
  if (s.mode < 0 || s.mode >= kMomentumPlotModeCount) s.mode = 0;
  const int units = integer("tshift/tmode", 0);
  s.units = units == 1 ? MomentumTableUnits::kSi : MomentumTableUnits::kLikePlot;
  s.left = integer("tshift/lef", 50);
  s.top = integer("tshift/top", 50);
  if (s.left < 0) s.left = 50;
  if (s.top < 0) s.top = 50;
  s.width = integer("tshift/wid", 400);
  s.height = integer("tshift/hei", 550);
  // A size never stored (0) is as unusable as a negative one.
  if (s.width <= 0 || s.width > screenWidth) s.width = 400;
  if (s.height <= 0 || s.height > screenHeight) s.height = 550;
  return s;
}

void WriteMomentumSettings(const MomentumWindowSettings& s, SettingsStore& store) {
  store.SetSetting("tshift/range", s.rangePercent);
  store.SetSetting("tshift/steps", s.steps);
  store.SetSetting("tshift/nford", s.order);
  store.SetSetting("tshift/pmode", s.mode);
  store.SetSetting("tshift/tmode", s.units == MomentumTableUnits::kSi ? 1 : 0);
  store.SetSetting("tshift/lef", s.left);
  store.SetSetting("tshift/top", s.top);
  store.SetSetting("tshift/wid", s.width);
  store.SetSetting("tshift/hei", s.height);
}

bool HasStoredTargets(int q) {
  const std::string name = KeyName(q);
  return std::find(std::begin(kStoredTargetNames), std::end(kStoredTargetNames), name) !=
         std::end(kStoredTargetNames);
}

void ReadStoredTargets(MomentumTargets& targets, const SettingsStore& store) {
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    if (!HasStoredTargets(q)) continue;
    // Starts at A1 because A0 is the quantity's value at dp/p = 0, which SetTargetOrigins takes
    // from the scan.
    for (int k = 1; k < kMomentumTargetCoefficients; ++k) {
      targets.coefficients[static_cast<size_t>(q)][static_cast<size_t>(k)] = store.GetSetting(TargetKey(q, k));
    }
  }
}

void WriteStoredTargets(const MomentumTargets& targets, SettingsStore& store) {
  for (int q = 0; q < kMomentumQuantityCount; ++q) {
    if (!HasStoredTargets(q)) continue;
    for (int k = 1; k < kMomentumTargetCoefficients; ++k) {
      store.SetSetting(TargetKey(q, k), targets.coefficients[static_cast<size_t>(q)][static_cast<size_t>(k)]);
    }
  }
}

}  // namespace zan
