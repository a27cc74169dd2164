// Any text given to the elegant importer ends with a lattice or with messages, never a crash or a
// hang. Files it would read (CALL, #include) are looked for in a directory that does not exist.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/files/import/import_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zan::LatticeModel model;
  zan::import::ImportLatticeText(text, "/nonexistent-zan-fuzz/input", zan::import::ImportFormat::kElegant, {}, model);
  return 0;
}
