/*
 * Opens a regular file in binary mode and splits it at line feeds, dropping one trailing carriage
 * return per line, so both line-end styles give the same strings.
 */
#include "core/files/text_file.h"

#include <fstream>
#include <system_error>

namespace zan {

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zan
