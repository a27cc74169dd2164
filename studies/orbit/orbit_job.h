// One orbit study from start to end, as `zan orbit` and the Python module run it: misalign,
// find the closed orbit from the periodic start, optionally correct ("correct" pressed a
// number of times) and collect the statistics.
//
// A lattice whose monitors and correctors are not MON, CH and CV instances uses all its
// monitors; a lattice without correctors gets a corrector pair after each monitor when a
// correction is asked for. Both are said in `notes`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "studies/orbit/orbit_study.h"

namespace zan {

struct OrbitJob {
  MisalignmentInputs errors;
  StrengthErrorInputs strengthErrors;  // drawn after the misalignments from the same generator
  bool correct = false;
  int iterations = 1;                   // presses of "correct"
  std::array<int, 2> singularValues{};  // kept per plane; 0 = all
};

struct OrbitJobResult {
  bool ok = false;
  std::string error;  // why not ok
  std::vector<std::string> notes;
  OrbitStatistics before;                // at the monitors
  std::optional<OrbitStatistics> after;  // with a correction
  OrbitStatistics kicks;                 // of the correctors
  std::array<std::vector<double>, 2> singularValues;
  CorrectionState state = CorrectionState::kNone;
};

// Works on `model` (the caller's copy): misalignments and kicks stay in it.
OrbitJobResult RunOrbitJob(LatticeModel& model, const OrbitJob& job);

}  // namespace zan
