/*
 * Brings directory paths into one comparable form and into text for messages and file names.
 */
#include "core/settings/paths.h"

#include <system_error>

namespace zan {

namespace fs = std::filesystem;

fs::path NormalDirectory(const fs::path& directory) {
  std::error_code ec;
  fs::path normal = fs::absolute(directory, ec);
  if (ec) normal = directory;
  normal = normal.lexically_normal();
  // A trailing separator leaves an empty file name: "/data/ring/" becomes "/data/ring", while the
  // root "/" has to stay as it is.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

fs::path DirectoryOf(const fs::path& file) {
  std::error_code ec;
  fs::path full = fs::absolute(file, ec);
  if (ec) full = file;
  return NormalDirectory(full.lexically_normal().parent_path());
}

std::string DirectoryText(const fs::path& directory) {
  std::string text = directory.string();
  // The test keeps the root from becoming "//".
  if (!text.empty() && text.back() != fs::path::preferred_separator) text += fs::path::preferred_separator;
  return text;
}

}  // namespace zan
