#include "core/settings/diag_file.h"

#include <system_error>

#include "core/settings/paths.h"

namespace zan {

bool DiagFile::Open(const std::filesystem::path& homeDirectory, MessageLog& log) {
  Close();
  const std::string path = DirectoryText(homeDirectory) + std::string(kDiagFileName);
  // Only a regular file or a new one: opening a pipe for writing would wait for a reader.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
    out_.open(path, std::ios::binary | std::ios::trunc);
  }
  if (!out_.is_open()) {
    log.Log(kLogError, "could not write " + path);
    return false;
  }
  return true;
}

void DiagFile::Write(std::string_view text) {
  if (!out_.is_open()) return;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
}

void DiagFile::Close() {
  if (out_.is_open()) out_.close();
  out_.clear();
}

}  // namespace zan
