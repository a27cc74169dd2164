// The workspace: one lattice document with everything around it (message log, lattice model,
// settings, directories, recently used files, diagnostics file). The GUI holds exactly one;
// tests and the CLI make their own.
#pragma once

#include "core/settings/diag_file.h"
#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "core/settings/paths.h"
#include "core/settings/paths_recent.h"
#include "core/settings/settings.h"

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
