/*
 * Turns a vector of sextupole and octupole strengths into objective values for an optimiser. Make
 * checks the specification against a lattice, fills in missing bounds and keeps one element
 * reference per variable, so entry i of a decision vector belongs to variable i throughout.
 * Evaluate has MakeIndividual apply the vector to a copy of the lattice, correct the chromaticity
 * and reread the generated text, then computes the objectives in the order of the specification. A
 * stopped computation returns nothing, while a failed individual returns a reason with ok false,
 * which Minimised turns into finite worst values.
 */
#include "studies/moga/moga_problem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "core/model/confirm.h"
#include "core/text/format.h"
#include "core/text/log.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/chroma_families.h"
#include "nonlinear/sextupole_penalty.h"
#include "optics/solution/optics_run.h"
#include "tracking/touschek/momentum_acceptance.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {
namespace {

// A thick sextupole is converted to its integrated strength: k = 50 with a length of 0.2 gives 10.
// The multipole branch returns bnl as stored, so ref.thick plays no part there.
double Strength(const LatticeModel& model, const MogaFamilyRef& ref) {
  const Element& e = model.latticeElements[static_cast<size_t>(ref.element)];
  if (e.kind == kMultipole) return e.multipole.bnl;
  return ref.thick ? e.sext.k * e.length : e.sext.k;
}

// Inverse of Strength: the value 12 on a thick sextupole of length 0.2 becomes k = 60. The
// division relies on ref.thick being set only for a length above zero, as Make does.
void SetStrength(LatticeModel& model, const MogaFamilyRef& ref, double value) {
  Element& e = model.latticeElements[static_cast<size_t>(ref.element)];
  if (e.kind == kMultipole) {
    e.multipole.bnl = value;
  } else {
    e.sext.k = ref.thick ? value / e.length : value;
  }
}

// The element of a variable's family; -1 with the message when it is no sextupole or octupole.
int FindVariableFamily(const LatticeModel& model, const std::string& name, std::string& error) {
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    const Element& e = model.latticeElements[i];
    // The first element of that name decides: if it has the wrong kind, the search ends with an
    // error instead of trying later ones.
    if (e.name != name) continue;
    const bool sextupole = e.kind == kSextupole || (e.kind == kMultipole && e.multipole.order == 3);
    const bool octupole = e.kind == kMultipole && e.multipole.order == 4;
    if (sextupole || octupole) return static_cast<int>(i);
    error = name + " is not a sextupole or octupole family";
    return -1;
  }
  error = name + ": no such element in the lattice";
  return -1;
}

// The periodic solution at dp/p = 0 as the model's start values, which the tracking set-up of
// the dynamic aperture takes (as `zan da` does after reading the lattice); false when there is
// none.
bool PeriodicStartValues(LatticeModel& model) {
  OpticsSession session;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  return !OpticsRun(session, model, 0).AnyFailed();
}

// The surviving area of the x-y plane, as `zan da --json` reports it; nothing when stopped.
std::optional<double> DaArea(LatticeModel model, const MogaProblemSpec& spec, const std::atomic<bool>* stop) {
  // The model is a by-value copy, so the start values set here do not reach the caller's lattice.
  PeriodicStartValues(model);
  DaStudy study(model, spec.da);
  if (!study.SetSettings(spec.da)) {
    DaSettings reset = spec.da;  // no closed orbit at the offset: `zan da` resets to dp/p = 0
    reset.dppOffset = 0.0;
    study.SetSettings(reset);
  }
  DaGrid grid = spec.daGrid ? *spec.daGrid : study.DefaultGrid();
  DaRunOptions options;
  options.threads = 1;  // individuals run side by side; each one on one thread
  options.stop = stop;
  if (!study.Run(grid, options)) return std::nullopt;
  return SurvivingArea(grid);
}

// Separates two ways of having no hours: stopped means the result is unknown, while empty hours
// with stopped false mean that the lattice has no lifetime and the individual fails.
struct Lifetime {
  bool stopped = false;
  std::optional<double> hours;
};

// The dynamic total lifetime of `zan touschek --track`, in hours, on the model as read.
Lifetime DynamicLifetime(const LatticeModel& model, const TouschekInputs& inputs, const std::atomic<bool>* stop) {
  TouschekStudy study(model, inputs);
  if (study.OpticsFailed()) return {};
  ParallelOptions options;
  options.threads = 1;
  options.stop = stop;
  const AcceptanceResult result = TrackMomentumAcceptance(study.Model(), study.Search(false), options);
  if (!result.complete) return {true, std::nullopt};
  // The tracked acceptance has to be applied before Lifetimes is read, because the dynamic total
  // rests on it.
  study.ApplyAcceptance(result);
  return {false, study.Lifetimes().totalDynamicHours};
}

struct TuneExcursion {
  std::optional<double> largest;
  std::string reason;  // why there is none
};

// The largest |dQX| or |dQY| (tune shifts from dp/p = 0) over the points of the momentum scan
// of `zan offmomentum --json` on the model as read; none when a point within the range has no
// closed orbit or periodic solution (the ring loses the beam there).
TuneExcursion LargestTuneExcursion(LatticeModel model, MomentumScanOptions options, const std::atomic<bool>* stop) {
  options.threads = 1;
  const MomentumScan scan = RunMomentumScan(model, options, stop);
  // Both members stay empty here. Evaluate recognises a stopped scan by the empty reason, so the
  // other returns without a value must give one.
  if (scan.stopped) return {};
  if (!scan.reference.periodic) return {std::nullopt, "no periodic solution on momentum"};
  double largest = 0.0;
  for (size_t i = 0; i < scan.values.size(); ++i) {
    if (!scan.valid[i]) {
      return {std::nullopt, "no closed orbit or periodic solution at dp/p = " + FormatGeneral(scan.dppPercent[i], 6) + " %"};
    }
    // The sign is dropped and both planes share one maximum: shifts of -0.03 and 0.02 give 0.03.
    for (const int q : {kMomDQx, kMomDQy}) largest = std::max(largest, std::abs(scan.values[i][static_cast<size_t>(q)]));
  }
  return {largest, {}};
}

}  // namespace

// The identifier serves as the table index, which works because kMogaObjectives lists its rows in
// enum order; a new objective needs the same position in both.
const MogaObjectiveInfo& InfoOf(MogaObjective objective) { return kMogaObjectives[static_cast<size_t>(objective)]; }

std::optional<MogaObjective> MogaObjectiveByName(const std::string& name) {
  for (const MogaObjectiveInfo& info : kMogaObjectives) {
    if (name == info.name) return info.id;
  }
  return std::nullopt;
}

// The checks use error itself as their flag, so it must be empty on entry. The periodic solution
// is sought last, on the problem's own copy of the model, which keeps the start values.
std::optional<MogaProblem> MogaProblem::Make(const LatticeModel& model, MogaProblemSpec spec, std::string& error) {
  MogaProblem problem(model, std::move(spec));
  const MogaProblemSpec& s = problem.spec_;
  if (s.variables.empty()) error = "no family to vary";
  if (s.objectives.empty()) error = "no objective";
  for (MogaVariable& v : problem.spec_.variables) {
    if (!error.empty()) break;
    const int element = FindVariableFamily(model, v.family, error);
    if (element < 0) break;
    const Element& e = model.latticeElements[static_cast<size_t>(element)];
    // refs_ grows in step with the variables, which lets StartValues and MakeIndividual pair
    // strengths and families by index.
    problem.refs_.push_back({element, e.kind == kSextupole && e.length > 0.0});
    // The absolute value keeps the range in order for negative strengths: -20 gives -30 to -10. A
    // strength of 0 would give an empty range, hence the error. With only one bound NaN this step
    // is skipped, and the finiteness check below rejects the variable.
    if (std::isnan(v.lower) && std::isnan(v.upper)) {
      const double value = Strength(model, problem.refs_.back());
      v.lower = value - 0.5 * std::abs(value);
      v.upper = value + 0.5 * std::abs(value);
      if (value == 0.0) error = v.family + " has no strength to take +-50 % of; give its bounds";
    }
    if (!error.empty()) break;
    if (!std::isfinite(v.lower) || !std::isfinite(v.upper) || !(v.lower < v.upper)) {
      error = "the bounds of " + v.family + " are empty or reversed (MIN must lie below MAX)";
    }
  }
  for (const std::string& name : s.chromaFamilies) {
    if (!error.empty()) break;
    bool sextupole = false;
    for (const Element& e : model.latticeElements) sextupole = sextupole || (e.name == name && e.kind == kSextupole);
    if (!sextupole) error = name + " is not a sextupole family of the lattice";
  }
  if (!error.empty()) return std::nullopt;
  if (!PeriodicStartValues(problem.model_)) {
    error = kMogaNoPeriodicSolution;
    return std::nullopt;
  }
  return problem;
}

std::vector<double> MogaProblem::StartValues() const {
  std::vector<double> x;
  for (const MogaFamilyRef& ref : refs_) x.push_back(Strength(model_, ref));
  return x;
}

std::optional<MogaProblem::Individual> MogaProblem::MakeIndividual(const std::vector<double>& x,
                                                                    std::string& reason) const {
  LatticeModel model = model_;
  // Surplus entries of x are ignored, and variables without an entry keep the lattice's strength.
  // The strengths go in before the correction, so that it works on the lattice with the new
  // values.
  for (size_t i = 0; i < refs_.size() && i < x.size(); ++i) SetStrength(model, refs_[i], x[i]);
  MessageLog log;
  DiscardLogSink quiet;
  log.SetSink(&quiet);
  const double target[2] = {spec_.chromaTarget[0], spec_.chromaTarget[1]};
  const std::optional<ChromaCorrected> corrected = CorrectChromaticityWithFamilies(
      model, log, {spec_.chromaFamilies[0], spec_.chromaFamilies[1]}, target, reason);
  if (!corrected) {
    reason = "chromaticity correction failed: " + (reason.empty() ? std::string("no periodic solution") : reason);
    return std::nullopt;
  }
  // The strengths go into their definitions (a strength given by a variable changes the
  // variable), then through the file's text and back.
  FixedAnswer yes(Answer::kYes);
  CommitOrRevert(model, yes);
  Individual individual;
  // The text is generated after the commit, so that it carries the changed definitions.
  individual.text = ToLower(GenerateLatticeText(model, LatticeFormat::kZan));
  individual.chromaStrength = {corrected->strength[0], corrected->strength[1]};
  individual.model.workingDirectory = model_.workingDirectory;
  ReadAndExpandLattice(spec_.latticeFile, individual.text, individual.model, log, spec_.segment);
  // The check runs on a copy because PeriodicStartValues changes its argument; the individual
  // keeps the model as read from the text.
  if (LatticeModel check = individual.model; !PeriodicStartValues(check)) {
    reason = "no periodic solution at dp/p = 0 after the correction";
    return std::nullopt;
  }
  return individual;
}

// ok stays false until all objectives have a value, so returning e early means a failed individual
// with its reason, whereas nullopt means that stop ended a computation. Failures inside the loop
// clear the values collected so far, so that no partial list is left.
std::optional<MogaEvaluation> MogaProblem::Evaluate(const std::vector<double>& x, const std::atomic<bool>* stop) const {
  MogaEvaluation e;
  const std::optional<Individual> individual = MakeIndividual(x, e.reason);
  if (!individual) return e;
  const LatticeModel* model = &individual->model;
  // Set before the objectives are computed, so an individual that fails in one of them still
  // reports its correction strengths.
  e.chromaStrength = individual->chromaStrength;
  for (const MogaObjective objective : spec_.objectives) {
    switch (objective) {
      case MogaObjective::kDa: {
        const std::optional<double> area = DaArea(*model, spec_, stop);
        if (!area) return std::nullopt;
        e.values.push_back(*area);
        break;
      }
      case MogaObjective::kLifetime: {
        const Lifetime lifetime = DynamicLifetime(*model, spec_.touschek, stop);
        if (lifetime.stopped) return std::nullopt;
        // An infinite or NaN lifetime counts as failed too, which keeps it out of the optimiser's
        // comparisons.
        if (!lifetime.hours || !std::isfinite(*lifetime.hours)) {
          e.values.clear();
          e.reason = "no dynamic Touschek lifetime";
          return e;
        }
        e.values.push_back(*lifetime.hours);
        break;
      }
      case MogaObjective::kOffmomentum: {
        const TuneExcursion excursion = LargestTuneExcursion(*model, spec_.momentum, stop);
        if (!excursion.largest && excursion.reason.empty()) return std::nullopt;
        if (!excursion.largest) {
          e.values.clear();
          e.reason = excursion.reason;
          return e;
        }
        e.values.push_back(*excursion.largest);
        break;
      }
      case MogaObjective::kRdt:
      case MogaObjective::kAdts: {
        // The terms of the sextupole window on the corrected lattice, with its default scaling
        // and weights.
        LatticeModel copy = *model;
        MessageLog log;
        DiscardLogSink quiet;
        log.SetSink(&quiet);
        ChromModel chrom;
        ChromInit(chrom, copy, ChromOptions{}, log, nullptr);
        if (!chrom.periodicFound) {
          e.values.clear();
          e.reason = "no periodic solution for the driving terms";
          return e;
        }
        EvaluateTerms(chrom);
        if (objective == MogaObjective::kRdt) {
          e.values.push_back(Penalty(chrom, TermWeights{}, TermScale(TermScaleSettings{})).penalty);
        } else {
          // The three real parts are combined as a root of the sum of squares, so opposite signs
          // cannot cancel: 3, -4 and 12 give 13.
          const double qxx = chrom.terms[kTermQxx].real(), qxy = chrom.terms[kTermQxy].real(),
                       qyy = chrom.terms[kTermQyy].real();
          e.values.push_back(std::sqrt(qxx * qxx + qxy * qxy + qyy * qyy));
        }
        break;
      }
    }
  }
  e.ok = true;
  return e;
}

// The list has one entry per objective even for a failed individual, whose values are not read. An
// area of 25 becomes -25, so the 0 of a failure ranks behind any positive area.
std::vector<double> MogaProblem::Minimised(const MogaEvaluation& e) const {
  std::vector<double> f;
  for (size_t i = 0; i < spec_.objectives.size(); ++i) {
    const bool maximised = InfoOf(spec_.objectives[i]).maximised;
    if (!e.ok) {
      f.push_back(maximised ? 0.0 : kMogaWorstPenalty);
    } else {
      f.push_back(maximised ? -e.values[i] : e.values[i]);
    }
  }
  return f;
}

}  // namespace zan
