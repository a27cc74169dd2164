#include "core/text/text_output.h"

namespace zan {

TextOutput::TextOutput(Drain drain) : drain_(std::move(drain)) {
  // Room for a chunk and the longest line that may follow it.
  text_.reserve(kChunkBytes + 4096);
}

void TextOutput::Flush() {
  if (!drain_ || text_.empty()) return;
  drain_(text_);
  text_.clear();
}

}  // namespace zan
