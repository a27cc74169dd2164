// Runs the expansion with a collecting log, and writes the positions as compact text.
#pragma once

#include <string>
#include <vector>

#include "core/expansion/expansion.h"

namespace zan {

struct ExpansionOutcome {
  bool valid = false;
  std::vector<std::string> messages;  // every line the expansion logged
};

inline ExpansionOutcome Expand(LatticeModel& model) {
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const bool valid = ExpandLattice(model, log);
  return {valid, sink.lines};
}

// The expanded positions as "Q1 -D1 ...", a leading "-" marking a reversed position.
inline std::string Positions(const LatticeModel& model) {
  std::string text;
  for (int p = 1; p <= model.LatticeCount(); ++p) {
    const LatticeEntry& entry = model.lattice[static_cast<size_t>(p)];
    if (!text.empty()) text += ' ';
    text += (entry.orientation < 0 ? "-" : "") + entry.name;
  }
  return text;
}

}  // namespace zan
