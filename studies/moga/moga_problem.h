// The nonlinear lattice as a multi-objective optimisation problem: the decision variables are
// the integrated strengths of chosen sextupole (b3L) and octupole (b4L) families; every
// evaluation first restores the linear chromaticity with two sextupole families, then computes
// the chosen objectives exactly as the single commands do (the dynamic-aperture area of
// `zan da`, the dynamic Touschek lifetime of `zan touschek --track`, the penalty of the
// sextupole window, the tune shifts with amplitude, the largest tune shift of `zan offmomentum`
// over its range of dp/p). An individual whose periodic solution is
// lost or whose correction fails gets the worst value of every objective and a reason. The
// same decision vector always gives the same objectives.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/momentum/momentum_scan.h"
#include "tracking/aperture/da_grid.h"
#include "tracking/aperture/da_study.h"
#include "tracking/touschek/touschek_fields.h"

namespace zan {

enum class MogaObjective { kDa, kLifetime, kRdt, kAdts, kOffmomentum };

struct MogaObjectiveInfo {
  MogaObjective id;
  const char* name;  // --objectives and JSON key
  bool maximised;
  const char* unit;
};

// The objectives in the order of their identifiers.
inline constexpr std::array<MogaObjectiveInfo, 5> kMogaObjectives{{
    {MogaObjective::kDa, "da", true, "mm^2"},
    {MogaObjective::kLifetime, "lifetime", true, "h"},
    {MogaObjective::kRdt, "rdt", false, ""},
    {MogaObjective::kAdts, "adts", false, "1/m"},
    {MogaObjective::kOffmomentum, "offmomentum", false, ""},
}};

const MogaObjectiveInfo& InfoOf(MogaObjective objective);
std::optional<MogaObjective> MogaObjectiveByName(const std::string& name);

// A failed individual's value of a minimised objective: larger than any real penalty, finite
// so that sorting and hypervolumes stay defined. Maximised objectives (area, lifetime) fail
// with 0.
inline constexpr double kMogaWorstPenalty = 1e30;

// The message of a lattice without a periodic solution, which has no problem to optimise.
inline constexpr const char* kMogaNoPeriodicSolution = "no periodic solution at dp/p = 0";

struct MogaVariable {
  std::string family;  // element name
  // Bounds of b3L [1/m^2] or b4L [1/m^3]; both NaN: +-50 % about the lattice's own value.
  double lower = 0.0, upper = 0.0;
};

struct MogaProblemSpec {
  std::string latticeFile;  // the lattice's file: its folder holds any side files
  std::string segment;      // the expanded segment (empty: the last of the file)
  std::vector<MogaVariable> variables;
  std::array<std::string, 2> chromaFamilies;
  std::array<double, 2> chromaTarget{0.0, 0.0};  // ring chromaticities
  std::vector<MogaObjective> objectives;
  DaSettings da;                // the x-y plane of `zan da`
  std::optional<DaGrid> daGrid;  // an explicit grid; else the study's default grid
  TouschekInputs touschek;      // the inputs of `zan touschek`
  MomentumScanOptions momentum;  // the scan of `zan offmomentum` (range and steps)
};

struct MogaEvaluation {
  bool ok = false;
  std::string reason;                 // why not ok
  std::vector<double> values;         // per objective, in natural units and sense
  std::array<double, 2> chromaStrength{0.0, 0.0};  // b3L of the two correction families
};

// How a family's strength is held: b3L of a Sextupole (k L, or k when thin) or a Multipole of
// order 3, b4L of a Multipole of order 4.
struct MogaFamilyRef {
  int element = -1;
  bool thick = false;  // Sextupole with a length
};

class MogaProblem {
 public:
  // Checks the description against the lattice: every family exists and is a sextupole or an
  // octupole, bounds are finite with MIN below MAX, at least one objective, the correction
  // families are sextupoles. `model` must have a periodic solution. Nothing with `error` set.
  static std::optional<MogaProblem> Make(const LatticeModel& model, MogaProblemSpec spec, std::string& error);

  const MogaProblemSpec& Spec() const { return spec_; }
  const LatticeModel& Model() const { return model_; }
  // The lattice's own strengths of the variables.
  std::vector<double> StartValues() const;

  // The lattice with the strengths `x` and the chromaticity corrected, as the text of a lattice
  // file and as the model read back from that text (which the objectives are computed on, so
  // that the written file gives exactly the recorded values); nothing with `reason`.
  struct Individual {
    std::string text;  // lower case, as lattice files are written
    LatticeModel model;
    std::array<double, 2> chromaStrength{0.0, 0.0};
  };
  std::optional<Individual> MakeIndividual(const std::vector<double>& x, std::string& reason) const;
  // The objectives of `x`; nothing when `stop` ended the tracking (the result is then unknown).
  std::optional<MogaEvaluation> Evaluate(const std::vector<double>& x, const std::atomic<bool>* stop) const;
  // The objectives as an optimiser minimises them: maximised ones negated; a failed individual
  // gets the worst value of every objective.
  std::vector<double> Minimised(const MogaEvaluation& e) const;

 private:
  MogaProblem(const LatticeModel& model, MogaProblemSpec spec) : model_(model), spec_(std::move(spec)) {}
  LatticeModel model_;
  MogaProblemSpec spec_;
  std::vector<MogaFamilyRef> refs_;
};

}  // namespace zan
