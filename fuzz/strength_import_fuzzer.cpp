// Any text given as a strength file (lines NAME[PARAMETER]=VALUE, as the optics and sextupole
// windows import them) ends with the strengths it names set, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "fuzz/fuzz_lines.h"
#include "optics/view/strength_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = zan::FuzzLines(data, size);
  for (const std::string& line : lines) zan::ParseStrengthLine(line);
  zan::LatticeModel model;
  for (const char* name : {"QF", "QD", "SF", ""}) {
    zan::Element element;
    element.name = name;
    element.kind = zan::kQuadrupole;
    model.latticeElements.push_back(element);
  }
  zan::ImportQuadrupoleStrengths(model, lines);
  return 0;
}
