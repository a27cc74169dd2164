// Any text given as the settings file zan3_set.ini ends with the store holding finite values and
// warnings for unknown keys, never a crash or a hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings/settings_file.h"
#include "core/settings/settings_keys.h"
#include "fuzz/fuzz_lines.h"
#include "fuzz/fuzz_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zan::MessageLog log;
  zan::DiscardingLogSink sink;
  log.SetSink(&sink);
  zan::SettingsStore store;
  zan::RegisterAllSettings(store);
  for (const std::string& line : zan::FuzzLines(data, size)) zan::ApplySettingsLine(store, line, log);
  for (const zan::SettingsStore::Entry& entry : store.Entries()) {
    if (!std::isfinite(entry.value)) std::abort();  // the reader takes finite numbers only
  }
  zan::SettingsFileText(store);
  return 0;
}
