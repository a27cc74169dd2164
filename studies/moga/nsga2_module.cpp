#include "studies/moga/nsga2_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zan {
namespace {

namespace fs = std::filesystem;

// The directory of the program or shared library this code is part of (zan, zan-mpi, a test
// program, the Python module), or nothing when the system does not tell it.
std::optional<fs::path> OwnDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Nsga2ModuleCandidates), &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path own = fs::canonical(info.dli_fname, ec);
  if (ec) return std::nullopt;
  return own.parent_path();
}

}  // namespace

std::vector<std::string> Nsga2ModuleCandidates() {
  if (const char* named = std::getenv("ZAN_NSGA2_MODULE"); named != nullptr && *named != '\0') return {named};
  std::vector<std::string> candidates;
  if (const std::optional<fs::path> dir = OwnDirectory()) {
    candidates.push_back((*dir / kNsga2ModuleFileName).string());
    candidates.push_back((*dir / ".." / "lib" / "zan" / kNsga2ModuleFileName).lexically_normal().string());
  }
#ifdef ZAN_NSGA2_MODULE_BUILD_PATH
  candidates.push_back(ZAN_NSGA2_MODULE_BUILD_PATH);
#endif
  return candidates;
}

const Nsga2Functions* LoadNsga2Module(std::string& error) {
  const std::vector<std::string> candidates = Nsga2ModuleCandidates();
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // Opening a loaded module again only returns its handle. It is never closed: pagmo's
    // libraries are not meant to be unloaded from a running process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "the optimisation module " + path + " could not be loaded: " + (why != nullptr ? why : "unknown reason");
      return nullptr;
    }
    using VersionFunction = const char*();
    using FunctionsFunction = const Nsga2Functions*();
    auto* version = reinterpret_cast<VersionFunction*>(dlsym(handle, kNsga2ModuleVersionEntry));
    auto* functions = reinterpret_cast<FunctionsFunction*>(dlsym(handle, kNsga2ModuleEntry));
    if (version == nullptr || functions == nullptr || std::string(version()) != ZAN_NSGA2_MODULE_VERSION) {
      error = "the optimisation module " + path + " belongs to another build of ZAN (" ZAN_NSGA2_MODULE_VERSION
              " expected)";
      return nullptr;
    }
    return functions();
  }
  std::string looked;
  for (const std::string& p : candidates) looked += (looked.empty() ? "" : ", ") + p;
  error = std::string("ZAN's optimisation module ") + kNsga2ModuleFileName + " was not found (looked for " + looked +
          ")";
  return nullptr;
}

}  // namespace zan
