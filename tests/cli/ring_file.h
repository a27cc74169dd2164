// The small FODO ring of run_zan.h written into a temporary directory, for commands that read
// a lattice file, and a counter of what they printed.
#pragma once

#include <string>

#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan::test {

struct RingFile {
  testing::TempDir dir;
  std::string path = (dir / "ring.zan").string();
  RingFile() { testing::WriteText(path, kFodoRing); }
};

// How often `what` stands in `text` (overlapping occurrences counted).
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace zan::test
