// The workspace: one lattice document with everything around it (message log, lattice model,
// settings, paths, diagnostics file). The GUI holds exactly one; tests and the CLI make their own.
#pragma once

#include "core/lattice_model.h"
#include "core/log.h"

namespace zan {

struct Workspace {
  MessageLog log;
  LatticeModel lattice;
  std::string homeDirectory;  // where the program started; ends with a path separator
};

}  // namespace zan
