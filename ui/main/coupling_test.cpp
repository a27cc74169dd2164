/*
 * Runs the coupling analysis on the workspace's lattice, formats it and writes it out.
 */
#include "ui/main/coupling_test.h"

#include "studies/coupling/coupling_run.h"

namespace zan {

void RunCouplingTest(Workspace& workspace) {
  workspace.diag.Write(CouplingText(RunCouplingAnalysis(workspace.lattice).analysis));
}

}  // namespace zan
