// Writing a whole file so that a failure half-way never leaves a truncated file behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace zan {

// Writes `bytes` to `path` through a temporary file in the same directory which is then
// renamed over the target. On success the file holds exactly `bytes` (an existing
// target keeps its permission bits); on any failure (missing or read-only directory,
// disk full, target is a directory) it returns false, the old file is left untouched and
// no temporary file stays behind. Durability against power loss (fsync) is not attempted.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zan
