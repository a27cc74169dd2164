/*
 * Resolves --out to one of three outcomes: empty text, a usable path, or nothing after an error.
 */
#include "cli/support/output_directory.h"

#include <filesystem>
#include <system_error>

namespace zan::cli {

std::optional<std::string> OutputDirectory(const ParsedArgs& args, const std::string& command,
                                           std::ostream& err) {
  const std::optional<std::string> out = args.Value("--out");
  if (!out) return std::string();
  std::error_code ec;
  std::filesystem::create_directories(*out, ec);
  // This test decides, not the creation's error code, so a plain file of that name is refused.
  if (!std::filesystem::is_directory(*out, ec)) {
    err << "zan " << command << ": cannot make the output directory " << *out << "\n";
    return std::nullopt;
  }
  return *out;
}

}  // namespace zan::cli
