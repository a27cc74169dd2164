// Any lattice text ends, when its LGBs are listed and each is read back and loaded into the
// designer as the LGB editor does, with a design or a message, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/lattice_reader.h"
#include "fuzz/fuzz_log.h"
#include "studies/lgb/lgb_lattice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zan::LatticeModel model;
  model.workingDirectory = "/nonexistent-zan-fuzz/";
  zan::MessageLog log;
  zan::DiscardingLogSink sink;
  log.SetSink(&sink);
  zan::ReadLattice(text, model, log);
  for (const std::string& name : zan::ListLgbs(model)) {
    std::string error;
    if (const std::optional<zan::LgbFromLattice> lgb = zan::ReadLgb(model, name, error)) {
      zan::LgbStudy study;
      zan::LoadLgb(study, *lgb);
    }
  }
  return 0;
}
