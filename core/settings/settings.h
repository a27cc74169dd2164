// The settings store: named numeric settings with defaults, which tool windows read when
// they open and write back when they close. Kept per working directory in "zan3_set.ini"
// (core/settings_file.h); every key ZAN knows is registered by RegisterAllSettings
// (core/settings_keys.h) before any file is read, and a file never adds keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan {

class SettingsStore {
 public:
  // A key is a group, "/" and a short name, at most 12 characters in all, of ASCII
  // letters, digits and "_" (e.g. "optic/width", "trackd/ntur"); compared exactly.
  static constexpr size_t kMaxKeyLength = 12;
  static bool IsValidKey(std::string_view key);

  struct Entry {
    std::string key;
    double value = 0.0;
  };

  // Appends an entry with its default. Refuses (false, nothing added) a key that is not
  // valid or already registered, or a default that is not finite: such a key could never
  // be found again, or would shadow the first one.
  bool RegisterSetting(std::string_view key, double defaultValue);

  // The value of the key; 0 when no entry has that key.
  double GetSetting(std::string_view key) const;

  // GetSetting rounded to the nearest integer (halves away from zero); nothing when the
  // key is unknown or the value lies outside the 32-bit range.
  std::optional<std::int32_t> GetSettingInt(std::string_view key) const;

  // Sets the value of a registered key. An unknown key or a value that is not finite is
  // ignored and reported as false.
  bool SetSetting(std::string_view key, double value);

  // The value of a registered key, nothing when there is none (lets callers tell an
  // unknown key from a stored 0).
  std::optional<double> FindSetting(std::string_view key) const;

  // All entries in registration order, the order of the settings file.
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::optional<size_t> IndexOf(std::string_view key) const;

  std::vector<Entry> entries_;
};

}  // namespace zan
