// The coupling test of a lattice: the optics from the periodic start on a copy of the lattice,
// then the Edwards-Teng analysis of the coupled one-turn matrix of that pass. The "(Test)"
// entry and `zan coupling` both use it, so that they print the same whatever ran before.
#pragma once

#include "core/model/lattice_model.h"
#include "studies/coupling/coupling_analysis.h"

namespace zan {

struct CouplingRun {
  CouplingAnalysis analysis;
  bool periodic = false;  // the uncoupled periodic solution existed (else the start values were used)
};

CouplingRun RunCouplingAnalysis(const LatticeModel& model);

}  // namespace zan
