// Any text given as the particle file of batch tracking ends with rows or a message, never a
// crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/particle_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  zan::ParseParticleTable(text, error);
  return 0;
}
