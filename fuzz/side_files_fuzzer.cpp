// Any text given as a calibration or allocation file ends with messages, never a crash or a
// hang; the excitation curves it defines are evaluated and inverted without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/files/side_files.h"
#include "fuzz/fuzz_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zan::MessageLog log;
  zan::DiscardingLogSink sink;
  log.SetSink(&sink);
  zan::LatticeModel model;
  model.calibration = zan::ParseCalibrationText(text, log);
  for (const char* name : {"QF", "QD", "SX", ""}) {
    zan::Element element;
    element.name = name;
    model.definedElements.push_back(element);
  }
  zan::ParseAllocationText(text, model, log);
  for (const zan::CalibrationEntry& entry : model.calibration) {
    for (const double current : {-150.0, 0.0, 37.5, 1e6}) {
      const double strength = zan::getBfromI(entry, current, 3.0);
      zan::getdBdI(entry, current);
      zan::getIfromB(entry, strength, 3.0, log);
    }
  }
  return 0;
}
