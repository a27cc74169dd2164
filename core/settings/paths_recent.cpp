/*
 * Keeps a short list of distinct file names and converts it to and from the path file. Use puts
 * names in front during a session, whereas Append adds at the end, so reading the lines from top
 * to bottom restores the saved order.
 */
#include "core/settings/paths_recent.h"

#include <algorithm>
#include <system_error>

#include "core/files/atomic_file.h"
#include "core/settings/paths.h"
#include "core/files/text_file.h"

namespace zan {

namespace fs = std::filesystem;

void RecentFiles::Use(const std::string& name) {
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) {
    names_.insert(names_.begin(), name);
    if (names_.size() > kMaxEntries) names_.pop_back();
  } else {
    // Rotating up to and including the found entry moves only that part: using C in A, B, C, D
    // gives C, A, B, D.
    std::rotate(names_.begin(), it, it + 1);
  }
}

bool RecentFiles::Append(const std::string& name) {
  if (names_.size() >= kMaxEntries || std::find(names_.begin(), names_.end(), name) != names_.end()) {
    return false;
  }
  names_.push_back(name);
  return true;
}

RecentFiles ReadPathFile(const fs::path& homeDirectory) {
  RecentFiles recent;
  const auto lines = ReadTextLines(DirectoryText(homeDirectory) + std::string(kPathFileName));
  if (!lines) return recent;
  for (const std::string& line : *lines) {
    // The limit counts accepted names, not lines, so entries whose files have vanished leave room
    // for later ones.
    if (recent.Names().size() >= RecentFiles::kMaxEntries) break;
    std::error_code ec;
    if (!line.empty() && fs::is_regular_file(line, ec)) recent.Append(line);
  }
  return recent;
}

std::string PathFileText(const RecentFiles& recent) {
  std::string text;
  for (const std::string& name : recent.Names()) {
    text += name;
    text += '\n';
  }
  return text;
}

bool WritePathFile(const RecentFiles& recent, const fs::path& homeDirectory, MessageLog& log) {
  const std::string path = DirectoryText(homeDirectory) + std::string(kPathFileName);
  if (!WriteFileAtomically(path, PathFileText(recent))) {
    log.Log(kLogError, "could not write " + path);
    return false;
  }
  return true;
}

}  // namespace zan
