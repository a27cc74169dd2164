// Home and working directory of a ZAN session, and the directory arithmetic around them.
// The home directory is where ZAN was started (it holds the path file and the diagnostics
// file); the working directory is the directory of the current lattice (it holds that
// lattice's settings file and every output file).
#pragma once

#include <filesystem>
#include <string>

namespace zan {

struct Directories {
  std::filesystem::path home;
  std::filesystem::path working;
};

// An absolute, lexically normal directory path without a trailing separator, so that two
// spellings of one directory compare equal.
std::filesystem::path NormalDirectory(const std::filesystem::path& directory);

// The normal directory that holds `file` (relative names are taken against the current
// directory).
std::filesystem::path DirectoryOf(const std::filesystem::path& file);

// The directory as text ending in a separator, ready for a file name to be appended;
// this is how directories appear in messages. Empty for an empty path.
std::string DirectoryText(const std::filesystem::path& directory);

}  // namespace zan
