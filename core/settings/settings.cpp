/*
 * Holds numeric settings in a list that grows only through RegisterSetting; SetSetting changes
 * values of existing entries. Lookups go through IndexOf, a linear search by exact key, and both
 * ways of storing a value refuse non-finite numbers, so readers get finite ones.
 */
#include "core/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zan {
namespace {

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool SettingsStore::IsValidKey(std::string_view key) {
  if (key.size() > kMaxKeyLength) return false;
  const size_t slash = key.find('/');
  // Refuses a missing slash and an empty group or name, such as "/width" or "optic/". A second
  // slash ends up in the name and fails the character test below.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == key.size()) return false;
  const std::string_view group = key.substr(0, slash);
  const std::string_view name = key.substr(slash + 1);
  return std::all_of(group.begin(), group.end(), IsKeyCharacter) &&
         std::all_of(name.begin(), name.end(), IsKeyCharacter);
}

bool SettingsStore::RegisterSetting(std::string_view key, double defaultValue) {
  if (!IsValidKey(key) || !std::isfinite(defaultValue) || IndexOf(key).has_value()) return false;
  entries_.push_back(Entry{std::string(key), defaultValue});
  return true;
}

std::optional<size_t> SettingsStore::IndexOf(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return std::nullopt;
  return static_cast<size_t>(it - entries_.begin());
}

std::optional<double> SettingsStore::FindSetting(std::string_view key) const {
  const std::optional<size_t> index = IndexOf(key);
  if (!index) return std::nullopt;
  return entries_[*index].value;
}

double SettingsStore::GetSetting(std::string_view key) const { return FindSetting(key).value_or(0.0); }

std::optional<std::int32_t> SettingsStore::GetSettingInt(std::string_view key) const {
  const std::optional<double> value = FindSetting(key);
  if (!value) return std::nullopt;
  const double rounded = std::round(*value);
  // The range is checked after rounding and before the cast, which would be undefined for a value
  // that does not fit. 2147483647.4 rounds to the largest integer and passes; 2147483647.5 rounds
  // to 2147483648 and gives nothing.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

bool SettingsStore::SetSetting(std::string_view key, double value) {
  if (!std::isfinite(value)) return false;
  const std::optional<size_t> index = IndexOf(key);
  if (!index) return false;
  entries_[*index].value = value;
  return true;
}

}  // namespace zan
