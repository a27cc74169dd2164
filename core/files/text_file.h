// Reading small text files (settings, recently used files) line by line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zan {

// The lines of a text file without their line ends ("\n" or "\r\n"). Nothing when the
// path is not a regular file (missing, a directory, a pipe that would block) or cannot
// be opened.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& path);

}  // namespace zan
