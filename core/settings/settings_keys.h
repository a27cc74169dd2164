// Every settings key of ZAN with its default, registered in the order of the settings
// file. The tool window named beside each group reads and writes its keys.
#pragma once

#include "core/settings/settings.h"

namespace zan {

// Registers all keys with their defaults in file order. False when any key could not be
// registered (the store already held it).
bool RegisterAllSettings(SettingsStore& store);

}  // namespace zan
