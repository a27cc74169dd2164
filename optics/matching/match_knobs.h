// The strengths optics matching may vary (knobs): element strengths of the working lattice
// and variables defined by plain numbers. A knob id below kVariableKnobBase is the index of an
// element in latticeElements (its primary strength varies); kVariableKnobBase + i is the i-th
// variable (its value).
#pragma once

#include <string>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

inline constexpr int kVariableKnobBase = 1000;
inline constexpr int kMaxMatchCandidates = 100;

struct MatchKnob {
  int id = 0;
  std::string name;
  int kind = -1;  // element kind, -1 for a variable
  bool IsVariable() const { return id >= kVariableKnobBase; }
};

// The candidate knobs between two lattice positions a and b (either order): elements at the
// positions after the smaller and up to the larger, by kind (Quadrupole, Solenoid, Bending
// only when includeBends, Combined, Drift), each once and only when the strength a knob would
// vary has no expression; then the variables defined by plain numbers that an element
// expression of those positions reads. At most kMaxMatchCandidates. The variables' used flags
// are left as they were.
std::vector<MatchKnob> CandidateKnobs(LatticeModel& model, int a, int b, bool includeBends);

// The value of a knob: an element's primary strength through the knob accessors (drift
// length, quadrupole k, solenoid ks, bend or combined gradient), or a variable's value. The
// accessors' trace lines go to `log`.
double KnobValue(LatticeModel& model, int id, MessageLog& log);
void SetKnob(LatticeModel& model, int id, double value, MessageLog& log);

// The knob values of a list of ids.
std::vector<double> KnobValues(LatticeModel& model, const std::vector<int>& ids, MessageLog& log);
void SetKnobs(LatticeModel& model, const std::vector<int>& ids, const std::vector<double>& values,
              MessageLog& log);

}  // namespace zan
