// The recently used lattice files ("Last Used") and the path file "zan3_path.ini" in the
// home directory that keeps them between sessions: one full file name per line, most
// recent first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/log.h"

namespace zan {

inline constexpr std::string_view kPathFileName = "zan3_path.ini";

class RecentFiles {
 public:
  static constexpr size_t kMaxEntries = 5;

  // Records a use of `name`: an entry already in the list (exact, case-sensitive
  // comparison) moves to the top, the ones above it shifting down by one; a new name goes
  // on top and the oldest entry drops out when the list was full.
  void Use(const std::string& name);

  // Adds `name` at the end, as the path file is read; false (nothing added) when the list
  // is full or already holds the name.
  bool Append(const std::string& name);

  const std::vector<std::string>& Names() const { return names_; }
  bool Empty() const { return names_.empty(); }

 private:
  std::vector<std::string> names_;  // most recent first, distinct
};

// Reads homeDirectory/zan3_path.ini: every line naming an existing file is appended until
// the list is full. A missing or unreadable path file gives an empty list.
RecentFiles ReadPathFile(const std::filesystem::path& homeDirectory);

// The path file text: one name per line, most recent first.
std::string PathFileText(const RecentFiles& recent);

// Writes homeDirectory/zan3_path.ini, replacing the old file only when the new one is
// complete; false, with "could not write " + path logged as an error, when it cannot.
bool WritePathFile(const RecentFiles& recent, const std::filesystem::path& homeDirectory, MessageLog& log);

}  // namespace zan
