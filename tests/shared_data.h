// The shared data beside the repository (ZAN_SHARED_DIR): the lattices and the numbers other
// codes computed for them. Tests that use it skip with a message when it is absent.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"

namespace zan::test {

inline const std::filesystem::path kShared = ZAN_SHARED_DIR;

// The whole file as it is; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads and expands a lattice file, its messages dropped; false when that fails.
inline bool ReadAndExpand(const std::filesystem::path& lattice, LatticeModel& model) {
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  return ReadLatticeFile(lattice, model, log) && ExpandLattice(model, log);
}

}  // namespace zan::test
