// The workspace: one lattice document with everything around it (message log, lattice model,
// settings, directories, recently used files, diagnostics file). The GUI holds exactly one;
// tests and the CLI make their own.
#pragma once

#include "core/diag_file.h"
#include "core/lattice_model.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/paths_recent.h"
#include "core/settings.h"

namespace zan {

struct Workspace {
  MessageLog log;
  LatticeModel lattice;
  SettingsStore settings;
  Directories directories;
  RecentFiles recent;
  DiagFile diag;
};

}  // namespace zan
