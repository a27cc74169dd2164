// Writing a whole file so that a failure half-way never leaves a truncated file behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/text/text_output.h"

namespace zan {

// Writes `bytes` to `path` through a temporary file in the same directory which is then
// renamed over the target. On success the file holds exactly `bytes` (an existing
// target keeps its permission bits); on any failure (missing or read-only directory,
// disk full, target is a directory) it returns false, the old file is left untouched and
// no temporary file stays behind. Durability against power loss (fsync) is not attempted.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same for a file written piece by piece, so that a large file need not be held in memory
// whole: the pieces go to the temporary file, and Commit renames it over the target. Without
// a successful Commit the temporary file is removed and the target left as it was.
// A target that already holds exactly the bytes written is kept, only its modification time
// set to now, and the temporary file removed: replacing a file by a rename makes ext4 write
// the new file's data out at once (its protection of replaced files), which cost milliseconds
// per file when a run writes again what the last one wrote.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Whether the temporary file could be created.
  bool IsOpen() const { return file_ != nullptr; }
  // Appends bytes; a failure is remembered and makes Commit fail.
  void Write(std::string_view bytes);
  // True when every piece was written and the file now stands under the target's name.
  bool Commit();

 private:
  void Discard();
  void CloseOld();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::FILE* old_ = nullptr;  // the target, read along while it matches the bytes written
  std::string oldBytes_;      // the target's bytes beside the piece being compared
};

// Writes a file through an AtomicFileWriter with the text `write` appends to its TextOutput,
// handed on in chunks as it grows. True when the whole file stands under its name.
bool WriteFileInChunks(const std::filesystem::path& path, const std::function<void(TextOutput&)>& write);

}  // namespace zan
