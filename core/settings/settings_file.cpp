/*
 * Translates the settings store to and from its text file. Reading passes each line through
 * ApplySettingsLine, which changes only keys already registered, so registration has to come
 * first; if a key occurs twice, the later valid line wins. Writing builds the whole text from the
 * entries before it replaces the file.
 */
#include "core/settings/settings_file.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/files/atomic_file.h"
#include "core/text/format.h"
#include "core/settings/paths.h"
#include "core/files/text_file.h"

namespace zan {
namespace {

// The "<" cannot occur in a valid key, so the first match in a line ends the key. Both blanks
// belong to the mark, and a line lacking them is ignored.
constexpr std::string_view kKeyEnd = "<  ";
constexpr int kValueDigits = 15;

// A finite number in C notation ("." only, optional sign and exponent), blanks around it
// allowed. Independent of the process locale.
std::optional<double> ParseSettingValue(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t");
  text = text.substr(first, last - first + 1);
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text, so "1,5" or "12abc" is refused instead of being cut
  // short. from_chars also accepts "inf" and "nan", hence the test for a finite value.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void ApplySettingsLine(SettingsStore& store, std::string_view line, MessageLog& log) {
  if (line.empty() || line.front() != '>') return;
  const size_t keyEnd = line.find(kKeyEnd);
  if (keyEnd == std::string_view::npos || keyEnd < 2) return;  // the key needs one character
  // In ">optic/width<  640" the mark is found at 12, so the key is the 11 characters from 1, and
  // the value starts at 15.
  const std::string_view key = line.substr(1, keyEnd - 1);
  // Asking for the key first separates the two failures: an unknown key is logged, while an
  // unreadable value silently leaves the current one.
  if (!store.FindSetting(key)) {
    log.Log(kLogWarning, "no data in settings file " + std::string(key) + ", use default values.");
    return;
  }
  if (auto value = ParseSettingValue(line.substr(keyEnd + kKeyEnd.size()))) store.SetSetting(key, *value);
}

std::string SettingsFileText(const SettingsStore& store) {
  std::string text;
  for (const SettingsStore::Entry& entry : store.Entries()) {
    text += '>';
    text += entry.key;
    text += kKeyEnd;
    text += FormatGeneral(entry.value, kValueDigits);
    text += '\n';
  }
  return text;
}

bool ReadSettings(SettingsStore& store, const std::filesystem::path& workingDirectory, MessageLog& log) {
  const std::string path = DirectoryText(workingDirectory) + std::string(kSettingsFileName);
  const auto lines = ReadTextLines(path);
  if (!lines) {
    log.Log(kLogWarning, "settings file " + path + " not found, use default values.");
    return false;
  }
  log.Log(kLogPlain, "Read settings from " + path);
  for (const std::string& line : *lines) ApplySettingsLine(store, line, log);
  return true;
}

bool WriteSettings(const SettingsStore& store, const std::filesystem::path& workingDirectory,
                   MessageLog& log) {
  const std::string directory = DirectoryText(workingDirectory);
  if (!WriteFileAtomically(directory + std::string(kSettingsFileName), SettingsFileText(store))) {
    log.Log(kLogWarning, " could not write parameter file to " + directory);
    return false;
  }
  log.Log(kLogPlain, " Wrote settings to " + directory);
  return true;
}

}  // namespace zan
