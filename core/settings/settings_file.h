// The settings file "zan3_set.ini" of a working directory: one line per key in
// registration order, ">" + key + "<  " + value, the value in general format with up to
// 15 significant digits and "." as decimal separator.
//
// Fifteen digits give back exactly every value that has at most 15 significant digits
// (what a user types, every default); other doubles come back rounded to 15 digits.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/text/log.h"
#include "core/settings/settings.h"

namespace zan {

inline constexpr std::string_view kSettingsFileName = "zan3_set.ini";

// The whole file text for the store's entries.
std::string SettingsFileText(const SettingsStore& store);

// Reads workingDirectory/zan3_set.ini into the store. A missing file logs a warning naming
// the path, changes nothing and returns false. A line for an unknown key logs a warning
// and is skipped; malformed lines and values that are not finite numbers are skipped
// silently. Keys the file does not mention keep their current values.
bool ReadSettings(SettingsStore& store, const std::filesystem::path& workingDirectory, MessageLog& log);

// Applies one line of the file to the store; a line that is not ">" key "<  " value, or whose
// value is no finite number, is ignored; an unknown key logs a warning.
void ApplySettingsLine(SettingsStore& store, std::string_view line, MessageLog& log);

// Writes the store to workingDirectory/zan3_set.ini (replacing the old file only when the
// new one is complete) and logs the result; false, with a warning, when it cannot.
bool WriteSettings(const SettingsStore& store, const std::filesystem::path& workingDirectory,
                   MessageLog& log);

}  // namespace zan
