// The example ring as the main window leaves it before a tracking window opens: read and
// expanded, its files in a test directory, the periodic optics run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/expansion/expansion.h"
#include "core/files/lattice_reader.h"
#include "core/settings/settings_keys.h"
#include "core/workspace.h"
#include "optics/solution/optics_run.h"

namespace zan::test {

inline const std::filesystem::path kExampleRing = std::filesystem::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";

// Loads the example ring into `workspace` (all settings registered), with `directory` as its
// working directory; the reader's messages go nowhere. Fails when it does not read, expand or
// have a periodic solution.
inline ::testing::AssertionResult LoadExampleRingWithOptics(Workspace& workspace,
                                                            const std::filesystem::path& directory) {
  RegisterAllSettings(workspace.settings);
  LatticeModel& model = workspace.lattice;
  CollectingLogSink quiet;
  workspace.log.SetSink(&quiet);
  const bool expanded = ReadLatticeFile(kExampleRing.string(), model, workspace.log) &&
                        ExpandLattice(model, workspace.log);
  workspace.log.SetSink(nullptr);
  if (!expanded) return ::testing::AssertionFailure() << kExampleRing << " does not read and expand";
  model.workingDirectory = directory.string() + "/";
  model.latticeFileName = kExampleRing.filename().string();
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  if (OpticsRun(session, model, 0).AnyFailed()) return ::testing::AssertionFailure() << "no periodic solution";
  return ::testing::AssertionSuccess();
}

}  // namespace zan::test
