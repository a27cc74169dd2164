/*
 * Ties the working directory to the current lattice file and moves the settings along with it,
 * using the directory functions for comparison and the settings file functions for storage.
 */
#include "core/settings/paths_session.h"

#include "core/settings/settings_file.h"

namespace zan {

namespace fs = std::filesystem;

StartupPaths InitialisePaths(const fs::path& currentDirectory, MessageLog& log) {
  StartupPaths start;
  start.directories.home = NormalDirectory(currentDirectory);
  start.directories.working = start.directories.home;
  log.Log(kLogPlain, "ZAN home directory is " + DirectoryText(start.directories.home));
  start.recent = ReadPathFile(start.directories.home);
  if (!start.recent.Empty()) start.directories.working = DirectoryOf(start.recent.Names().front());
  log.Log(kLogPlain, "ZAN working directory is " + DirectoryText(start.directories.working));
  return start;
}

bool EnterLatticeDirectory(Directories& directories, const fs::path& latticeFile, SettingsStore& settings,
                           MessageLog& log) {
  const fs::path directory = DirectoryOf(latticeFile);
  // Both sides are in normal form, so another spelling of the same directory causes no switch.
  if (directory == NormalDirectory(directories.working)) return false;
  // Must come before the new directory is assigned and read, while the store still holds the old
  // directory's values.
  WriteSettings(settings, directories.working, log);
  directories.working = directory;
  ReadSettings(settings, directories.working, log);
  return true;
}

void SettleInSavedLatticeDirectory(Directories& directories, const fs::path& latticeFile,
                                   const SettingsStore& settings, MessageLog& log) {
  // Nothing is read here: the settings in use replace those stored in the new directory.
  directories.working = DirectoryOf(latticeFile);
  WriteSettings(settings, directories.working, log);
}

}  // namespace zan
