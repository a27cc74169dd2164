// Text built piece by piece for a file. Writers of large files append to Text() and call
// MayFlush() after each line: with a drain the text is handed on in chunks of about 64 KiB and
// the same memory is reused, so a file of megabytes never sits in memory whole; without one the
// whole text is kept, for callers that want it as a string.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zan {

class TextOutput {
 public:
  using Drain = std::function<void(std::string_view)>;

  TextOutput() = default;
  explicit TextOutput(Drain drain);

  std::string& Text() { return text_; }
  void Append(std::string_view text) { text_.append(text); }
  // Hands the text on when a drain is set and a chunk has gathered.
  void MayFlush() {
    if (drain_ && text_.size() >= kChunkBytes) Flush();
  }
  // Hands on whatever is left (with a drain); call once the text is complete.
  void Flush();
  // The whole text, for an output without a drain.
  std::string Take() { return std::move(text_); }

 private:
  static constexpr size_t kChunkBytes = size_t{1} << 16;

  std::string text_;
  Drain drain_;
};

}  // namespace zan
