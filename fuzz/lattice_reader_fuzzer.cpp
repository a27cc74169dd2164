// Any text given to the lattice reader ends with messages, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/files/lattice_reader.h"
#include "fuzz/fuzz_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zan::LatticeModel model;
  // Side files named by the input are looked for in a directory that does not exist.
  model.workingDirectory = "/nonexistent-zan-fuzz/";
  zan::MessageLog log;
  zan::DiscardingLogSink sink;
  log.SetSink(&sink);
  zan::ReadLattice(text, model, log);
  zan::ReadTitleComment(text, model, log);
  return 0;
}
