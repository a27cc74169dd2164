// How the home and working directories are set at start-up and follow the lattice file
// afterwards. Settings belong to the directory of the lattice: moving to another
// directory stores the settings in the old one first.
#pragma once

#include <filesystem>

#include "core/text/log.h"
#include "core/settings/paths.h"
#include "core/settings/paths_recent.h"
#include "core/settings/settings.h"

namespace zan {

struct StartupPaths {
  Directories directories;
  RecentFiles recent;
};

// Start-up: the home directory is the current directory; the recently used files come from
// its path file; the working directory is the directory of the most recent of them, or the
// home directory when there is none. Logs both directories.
StartupPaths InitialisePaths(const std::filesystem::path& currentDirectory, MessageLog& log);

// Before a lattice file is read: when it lies outside the working directory, the settings
// are written to the old working directory, the file's directory becomes the working
// directory and its settings are read. Returns whether the directory changed.
bool EnterLatticeDirectory(Directories& directories, const std::filesystem::path& latticeFile,
                           SettingsStore& settings, MessageLog& log);

// After a lattice is saved in ZAN's own format: the file's directory becomes the working
// directory and the settings are written there.
void SettleInSavedLatticeDirectory(Directories& directories, const std::filesystem::path& latticeFile,
                                   const SettingsStore& settings, MessageLog& log);

}  // namespace zan
