// Any text given as a polygon table (the "_geo.txt" files the geometry window reads) ends with
// polygons or nothing, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_lines.h"
#include "studies/geometry/geometry_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zan::ParsePolygonTable(zan::FuzzLines(data, size));
  return 0;
}
