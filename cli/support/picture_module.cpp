#include "cli/support/picture_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zan::cli {
namespace {

namespace fs = std::filesystem;

// The directory of the running program, or nothing when the system does not tell it.
std::optional<fs::path> ProgramDirectory() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || program.empty()) return std::nullopt;
  return program.parent_path();
}

std::string JoinedForMessage(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + p;
  return text;
}

}  // namespace

std::vector<std::string> PictureModuleCandidates() {
  if (const char* named = std::getenv("ZAN_PICTURE_MODULE"); named != nullptr && *named != '\0') return {named};
  std::vector<std::string> candidates;
  if (const std::optional<fs::path> dir = ProgramDirectory()) {
    candidates.push_back((*dir / kPictureModuleFileName).string());
    candidates.push_back((*dir / ".." / "lib" / "zan" / kPictureModuleFileName).lexically_normal().string());
  }
#ifdef ZAN_PICTURE_MODULE_BUILD_PATH
  candidates.push_back(ZAN_PICTURE_MODULE_BUILD_PATH);
#endif
  return candidates;
}

ModulePictureWriter* LoadPictureWriter(std::string& error) {
  const std::vector<std::string> candidates = PictureModuleCandidates();
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // Opening an already loaded module only returns its handle; it is never closed, because
    // Qt does not support being unloaded from a running process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "the picture module " + path + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return nullptr;
    }
    using VersionFunction = const char*();
    auto* version = reinterpret_cast<VersionFunction*>(dlsym(handle, kPictureModuleVersionEntry));
    auto* writer = reinterpret_cast<ModulePictureWriter*>(dlsym(handle, kPictureModuleEntry));
    if (version == nullptr || writer == nullptr || std::string(version()) != ZAN_PICTURE_MODULE_VERSION) {
      error = "the picture module " + path + " belongs to another build of ZAN (" ZAN_PICTURE_MODULE_VERSION
              " expected)";
      return nullptr;
    }
    return writer;
  }
  error = std::string("ZAN's picture module ") + kPictureModuleFileName + " was not found (looked for " +
          JoinedForMessage(candidates) + ")";
  return nullptr;
}

}  // namespace zan::cli
