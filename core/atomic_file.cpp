#include "core/atomic_file.h"

#include <cstdio>
#include <string>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#define ZAN_HAVE_FSYNC 1
#endif

namespace zan {
namespace {

namespace fs = std::filesystem;

// Temporary names tried beside the target; creation is exclusive, so a name that is taken
// (another save in progress, a leftover of a crash) is simply skipped.
constexpr int kTemporaryNameAttempts = 100;

// The file a save must replace: the target of a symbolic link, else the path itself.
fs::path ResolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

// Opens a new file beside `target` for writing; never opens an existing file.
std::FILE* CreateTemporary(const fs::path& target, fs::path& temporary) {
  for (int n = 0; n < kTemporaryNameAttempts; ++n) {
    fs::path candidate = target;
    candidate += ".~zan" + std::to_string(n);
    if (std::FILE* file = std::fopen(candidate.c_str(), "wbx")) {
      temporary = candidate;
      return file;
    }
  }
  return nullptr;
}

// Writes, flushes to the device where the platform allows, and closes; false on any error.
bool WriteAndClose(std::FILE* file, std::string_view bytes) {
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
#ifdef ZAN_HAVE_FSYNC
  ok = ok && ::fsync(::fileno(file)) == 0;
#endif
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  if (path.filename().empty()) return false;
  const fs::path target = ResolveTarget(path);
  fs::path temporary;
  std::FILE* file = CreateTemporary(target, temporary);
  if (file == nullptr) return false;

  std::error_code ec;
  bool ok = WriteAndClose(file, bytes);
  if (ok) {
    const fs::file_status existing = fs::status(target, ec);
    if (!ec && fs::is_regular_file(existing)) {
      fs::permissions(temporary, existing.permissions(), ec);  // best effort
    }
    fs::rename(temporary, target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temporary, ec);
  return ok;
}

}  // namespace zan
