/*
 * Locates a module's shared library, opens it and returns the address of one symbol.
 * LoadModuleEntry tries the paths from ModuleCandidates in order and commits to the first regular
 * file: if that one fails to load or reports another version, the search ends with an error
 * instead of moving on.
 */
#include "core/modules/loadable_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zan {
namespace {

namespace fs = std::filesystem;

// The directory of the program or shared library this code is part of, or nothing when the
// system does not tell it.
std::optional<fs::path> OwnDirectory() {
  Dl_info info{};
  // The address of a function compiled into this code makes dladdr report the binary that contains
  // it, be it the program or a library.
  if (dladdr(reinterpret_cast<void*>(&ModuleCandidates), &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  std::error_code ec;
  // Resolving symbolic links gives the real location, so a linked program still finds the modules
  // beside its actual file.
  const fs::path own = fs::canonical(info.dli_fname, ec);
  if (ec) return std::nullopt;
  return own.parent_path();
}

}  // namespace

std::vector<std::string> ModuleCandidates(const ModuleDescription& module) {
  // A variable set to an empty text counts as not set.
  if (const char* named = std::getenv(module.environment.c_str()); named != nullptr && *named != '\0') return {named};
  std::vector<std::string> candidates;
  if (const std::optional<fs::path> dir = OwnDirectory()) {
    candidates.push_back((*dir / module.fileName).string());
    // From /opt/zan/bin this gives /opt/zan/lib/zan/ plus the file name; the ".." is removed
    // textually, without touching the disk.
    candidates.push_back((*dir / ".." / "lib" / "zan" / module.fileName).lexically_normal().string());
  }
  if (!module.buildPath.empty()) candidates.push_back(module.buildPath);
  return candidates;
}

void* LoadModuleEntry(const ModuleDescription& module, std::string& error) {
  const std::vector<std::string> candidates = ModuleCandidates(module);
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // Opening a loaded module again only returns its handle; it is never closed.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "the " + module.what + " module " + path + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return nullptr;
    }
    using VersionFunction = const char*();
    auto* version = reinterpret_cast<VersionFunction*>(dlsym(handle, module.versionEntry.c_str()));
    void* entry = dlsym(handle, module.entry.c_str());
    // The null tests come first because version() may be called only once its symbol was found.
    if (version == nullptr || entry == nullptr || module.version != version()) {
      error = "the " + module.what + " module " + path + " belongs to another build of ZAN (" + module.version +
              " expected)";
      return nullptr;
    }
    return entry;
  }
  std::string looked;
  for (const std::string& p : candidates) looked += (looked.empty() ? "" : ", ") + p;
  error = "ZAN's " + module.what + " module " + module.fileName + " was not found (looked for " + looked + ")";
  return nullptr;
}

}  // namespace zan
