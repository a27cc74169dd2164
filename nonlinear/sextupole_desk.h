// The state of an interactive sextupole design: the term tables, the penalty settings, the
// magnet lines (sextupole families, octupoles, decapoles) with their limits, the two-family
// chromaticity correction and the octupole SVD correction, and every action a user takes on
// them. Each action leaves `result` (terms and penalty) up to date. The design window shows
// this object; tests and scripts drive it directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/settings/settings.h"
#include "core/text/log.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/octupole_svd.h"
#include "nonlinear/sextupole_optimizer.h"
#include "nonlinear/sextupole_penalty.h"

namespace zan {

enum class MagnetKind { kSextupole, kOctupole, kDecapole };

struct MagnetLine {
  MagnetKind kind = MagnetKind::kSextupole;
  int index = 0;  // into chrom.families, chrom.octupoles or chrom.decapoles
};

// Bounds and button steps of the three kinds, and the minimiser's first step.
struct DeskLimits {
  double kmax = 10.0, kstp = 0.01;   // sextupole b3L
  double omax = 100.0, ostp = 0.1;   // octupole b4L
  double dmax = 1000.0, dstp = 1.0;  // decapole b5L
  double mamp = 1.0;
};

// What the design hands on to the tracking windows when it is kept: ring tune shifts with
// amplitude and chromaticities.
struct SextupoleResults {
  bool available = false;
  bool incqxx = false;
  double qxx = 0.0, qxy = 0.0, qyy = 0.0;
  double chromX[3] = {0.0, 0.0, 0.0};  // linear, quadratic, cubic
  double chromY[3] = {0.0, 0.0, 0.0};
};

// What the tune diagram shows of the design: the working point, the chromatic curve and the
// amplitude footprint.
struct TuneFootprint {
  double qx = 0.0, qy = 0.0;  // ring tunes
  double dpp = 0.0;           // momentum range of the curve (fraction)
  double c1x = 0.0, c1y = 0.0, c2x = 0.0, c2y = 0.0, c3x = 0.0, c3y = 0.0;
  bool amplitude = false;  // the two points below exist
  double ax[2] = {0.0, 0.0}, ay[2] = {0.0, 0.0};
};

// The footprint of the terms of `chrom` around the tunes of `periods` periods, at the
// reference amplitudes and momentum of `scaling`.
TuneFootprint DesignFootprint(const ChromModel& chrom, int periods, const TermScaleSettings& scaling);

enum class SetOutcome { kUnchanged, kSet, kClipped };

class SextupoleDesk {
 public:
  SextupoleDesk() { design_.octupoles = &octupoles_; }
  SextupoleDesk(const SextupoleDesk&) = delete;
  SextupoleDesk& operator=(const SextupoleDesk&) = delete;

  // Sets up the terms on the lattice (ChromInit) with the chrom settings; the magnet lines in
  // the order sextupoles, octupoles, decapoles, with their current values as references.
  void Open(LatticeModel& model, const SettingsStore& settings, MessageLog& log, TraceSink* trace);
  // The chrom settings of the scaling, limits, targets, weights and options.
  void StoreSettings(SettingsStore& settings) const;

  const ChromModel& Chrom() const { return chrom_; }
  const PenaltyResult& Result() const { return result_; }
  const TermWeights& Weights() const { return design_.weights; }
  const TermScaleSettings& Scaling() const { return scaling_; }
  const DeskLimits& Limits() const { return limits_; }
  const std::vector<MagnetLine>& Lines() const { return lines_; }
  const OctupoleSvd& Octupoles() const { return octupoles_; }
  int StartPeriods() const { return startPeriods_; }

  // Magnet lines.
  double Value(int line) const;
  double Reference(int line) const { return reference_[static_cast<size_t>(line)]; }
  double Maximum(int line) const;
  double Step(int line) const;
  bool Locked(int line) const;
  // A new value, clipped to +-maximum; a sextupole runs the active corrections.
  SetOutcome SetValue(LatticeModel& model, int line, double value);
  void SetLocked(int line, bool locked);

  // Terms.
  bool TermEnabled(int term) const;
  void SetWeight(LatticeModel& model, int term, double weight);  // clipped to [0, 9.9]
  // A new target of a real term; false when unchanged.
  bool SetTarget(LatticeModel& model, int term, double target);
  void SetScaling(LatticeModel& model, const TermScaleSettings& scaling);
  void SetLimits(const DeskLimits& limits) { limits_ = limits; }
  // Periods of the period factors (0: resonance denominators); targets scale with P_new/P_old.
  void SetPeriods(int periods);
  void SetOptions(LatticeModel& model, bool inc2q, bool incqxx, bool inccr2, bool incoct);
  void SetVectorSum(bool vector);

  // Two-family chromaticity correction: the sextupole families ticked for it.
  int ChromaFirst() const { return chromaFirst_; }
  int ChromaSecond() const { return chromaSecond_; }
  bool ChromaActive() const { return design_.chroma.has_value(); }
  // Ticks or unticks a family; all sextupole locks are cleared first. Returns the warning when
  // the two families cannot correct (both are then unticked).
  std::optional<std::string> TickChromaFamily(LatticeModel& model, int family, bool on);

  // Octupole correction of the selected terms (10..22).
  void SelectOctupoleTerms(const std::vector<int>& terms);
  void CorrectOctupoles(LatticeModel& model);  // "SVD": saves the strengths for undo
  bool UndoOctupoles(LatticeModel& model);     // false when there is nothing to undo
  void DropSingularValues(int change);         // +1: one value fewer, -1: one more
  void SetAutomatic(LatticeModel& model, bool on);

  // Strengths from lines NAME[PARAMETER]=VALUE: "k3l" sets an octupole's b4L to VALUE/6, any
  // other parameter a sextupole family's total b3L to VALUE/2 times its element length. Then
  // the chromaticity correction and the automatic octupole correction are switched off.
  // Returns the number of strengths set.
  int LoadStrengths(LatticeModel& model, const std::vector<std::string>& lines);

  // The sextupole and octupole strengths of `from` (a copy that was optimised) taken over.
  void TakeStrengths(LatticeModel& model, const ChromModel& from);
  // The objective set-up of the optimiser, with its own octupole state `octupoles`.
  SextupoleDesign DesignFor(OctupoleSvd& octupoles) const;
  // After a run: kmax as the run raised it.
  void SetKmax(double kmax) { limits_.kmax = kmax; }

  // Corrections, terms and penalty (after any change made outside the actions above).
  void Evaluate(LatticeModel& model);

  SextupoleResults Results() const;
  TuneFootprint Footprint() const { return DesignFootprint(chrom_, startPeriods_, scaling_); }
  // The last first-order term of the vector plot: 9 with inc2q, else 6.
  int LastFirstOrderTerm() const { return chrom_.options.inc2q ? kTermH10002 : 6; }
  // Per first-order term 2..9: the sum over families of slice strength times the one-period
  // unit coefficient.
  std::vector<Cplx> FirstOrderTotals() const;

 private:
  void Refresh();
  void RebuildOctupoleMatrix(bool keepK);
  void SetStrength(LatticeModel& model, int line, double value);

  ChromModel chrom_;
  SextupoleDesign design_;
  OctupoleSvd octupoles_;
  TermScaleSettings scaling_;
  DeskLimits limits_;
  std::vector<MagnetLine> lines_;
  std::vector<double> reference_;
  std::vector<bool> lockedOctupoles_;
  std::vector<int> octupoleTerms_;
  PenaltyResult result_;
  int chromaFirst_ = -1, chromaSecond_ = -1;
  int startPeriods_ = 1;
};

}  // namespace zan
