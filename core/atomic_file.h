// Replacing a file without ever leaving it half written.
#pragma once

#include <filesystem>
#include <string_view>

namespace zan {

// Writes `bytes` to a new temporary file beside `path` (same directory, so the final rename
// cannot cross file systems) and renames it over `path` only after every byte was written,
// flushed and the file closed without error. On any failure the temporary file is removed,
// an existing file at `path` is left exactly as it was, and the result is false.
// A symbolic link at `path` is followed: the file it points to is replaced, the link stays.
// An existing file's permissions are given to the new file.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zan
