// Lattices the benchmarks share: a ring of 10,000 positions built in code and the shared
// reference rings (absent when ZAN_SHARED_DIR does not exist).
#pragma once

#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "tests/core/lattice_builder.h"
#include "tests/shared_data.h"

namespace zan {

// 1000 FODO cells of 10 positions (two bends, two thick sextupoles of 4 slices each).
inline LatticeModel TenThousandPositionRing() {
  LatticeBuilder b;
  b.model.glob.energy = 3.0;
  b.Add("QF", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("D", kDrift, 0.5);
  b.AddBend("B", 1.0, 360.0 / 2000.0);
  Element& sf = b.Add("SF", kSextupole, 0.2);
  sf.sext.k = 2.0;
  sf.sext.slices = 4;
  Element& sd = b.Add("SD", kSextupole, 0.2);
  sd.sext.k = -3.0;
  sd.sext.slices = 4;
  b.AddSegment("CELL", {"QF", "D", "SF", "B", "D", "QD", "D", "SD", "B", "D"});
  b.AddSegment("RING", {"1000*CELL"});
  MessageLog log;
  ExpandLattice(b.model, log);
  return std::move(b.model);
}

// Reads and expands lattices/NAME.zan of the shared data; false when absent or unreadable.
inline bool ReadReferenceRing(const std::string& name, LatticeModel& model) {
  const std::filesystem::path path = test::kShared / "lattices" / (name + ".zan");
  return std::filesystem::exists(path) && test::ReadAndExpand(path, model);
}

}  // namespace zan
