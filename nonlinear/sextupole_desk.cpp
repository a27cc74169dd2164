// The interactive sextupole design: set-up, magnet lines, terms, corrections and settings.
#include "nonlinear/sextupole_desk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nonlinear/chroma_correction.h"
#include "optics/view/strength_import.h"

namespace zan {

namespace {

// Upper end of the range to which SetWeight clamps an exponent.
constexpr double kMaxWeight = 9.9;

// The term number is padded to two digits, so term 3 has the key "chrom/hw03".
std::string WeightKey(int term) {
  char key[16];
  std::snprintf(key, sizeof key, "chrom/hw%02d", term);
  return key;
}

struct TargetKey {
  const char* key;
  int term;
};
// StoreSettings walks this table, so a target gets stored by having a row here.
constexpr TargetKey kTargetKeys[] = {
    {"chrom/tarc1x", kTermChromX},  {"chrom/tarc1y", kTermChromY}, {"chrom/tarc2x", kTermChrom2X},
    {"chrom/tarc2y", kTermChrom2Y}, {"chrom/tarc3x", kTermChrom3X}, {"chrom/tarc3y", kTermChrom3Y},
    {"chrom/tarqxx", kTermQxx},     {"chrom/tarqxy", kTermQxy},     {"chrom/tarqyy", kTermQyy},
};

}  // namespace

// The order matters: the model must exist before its magnets are listed, the list before the
// reference values are read through it, and weights and scale before the closing Refresh computes
// the penalty. State from an earlier lattice, such as the chromaticity pair and the octupole
// matrix, is dropped on the way.
void SextupoleDesk::Open(LatticeModel& model, const SettingsStore& settings, MessageLog& log, TraceSink* trace) {
  const ChromOptions options = ChromOptionsFromSettings(settings);
  chrom_ = ChromModel{};
  ChromInit(chrom_, model, options, log, trace);
  startPeriods_ = chrom_.periods;
  scaling_ = TermScaleFromSettings(settings);
  design_.weights = TermWeightsFromSettings(settings);
  design_.scale = TermScale(scaling_);
  design_.chroma.reset();
  chromaFirst_ = chromaSecond_ = -1;
  limits_ = DeskLimits{settings.GetSetting("chrom/kmax"), settings.GetSetting("chrom/kstp"),
                       settings.GetSetting("chrom/omax"), settings.GetSetting("chrom/ostp"),
                       settings.GetSetting("chrom/dmax"), settings.GetSetting("chrom/dstp"),
                       settings.GetSetting("chrom/mamp")};
  lines_.clear();
  for (int f = 0; f < static_cast<int>(chrom_.families.size()); ++f) lines_.push_back({MagnetKind::kSextupole, f});
  for (int o = 0; o < static_cast<int>(chrom_.octupoles.size()); ++o) lines_.push_back({MagnetKind::kOctupole, o});
  for (int d = 0; d < static_cast<int>(chrom_.decapoles.size()); ++d) lines_.push_back({MagnetKind::kDecapole, d});
  reference_.clear();
  for (int l = 0; l < static_cast<int>(lines_.size()); ++l) reference_.push_back(Value(l));
  // One flag per octupole, since Locked and SetLocked index this list without a size check.
  lockedOctupoles_.assign(chrom_.octupoles.size(), false);
  octupoles_ = OctupoleSvd{};
  octupoleTerms_.clear();
  Refresh();
}

// The values come from the desk's present state, so changes made since Open are what gets written.
// Switches are stored as 1 or 0.
void SextupoleDesk::StoreSettings(SettingsStore& s) const {
  s.SetSetting("chrom/2jx", scaling_.twoJx);
  s.SetSetting("chrom/2jy", scaling_.twoJy);
  s.SetSetting("chrom/dpp", scaling_.dpp);
  s.SetSetting("chrom/rfac", scaling_.rfac);
  s.SetSetting("chrom/kmax", limits_.kmax);
  s.SetSetting("chrom/kstp", limits_.kstp);
  s.SetSetting("chrom/omax", limits_.omax);
  s.SetSetting("chrom/ostp", limits_.ostp);
  s.SetSetting("chrom/dmax", limits_.dmax);
  s.SetSetting("chrom/dstp", limits_.dstp);
  s.SetSetting("chrom/mamp", limits_.mamp);
  for (const TargetKey& k : kTargetKeys) s.SetSetting(k.key, chrom_.options.targets[static_cast<size_t>(k.term)]);
  for (int t = 0; t < kChromTermCount; ++t) s.SetSetting(WeightKey(t), design_.weights.exponent[static_cast<size_t>(t)]);
  s.SetSetting("chrom/inc2q", chrom_.options.inc2q ? 1 : 0);
  s.SetSetting("chrom/incqxx", chrom_.options.incqxx ? 1 : 0);
  s.SetSetting("chrom/inccr2", chrom_.options.inccr2 ? 1 : 0);
  s.SetSetting("chrom/incoct", chrom_.options.incoct ? 1 : 0);
}

double SextupoleDesk::Value(int line) const {
  const MagnetLine& m = lines_[static_cast<size_t>(line)];
  const size_t i = static_cast<size_t>(m.index);
  switch (m.kind) {
    // A sextupole line shows the total over the family's slices, while the corrections work on the
    // strength per slice.
    case MagnetKind::kSextupole: return chrom_.families[i].totalStrength;
    case MagnetKind::kOctupole: return chrom_.octupoles[i].strength;
    case MagnetKind::kDecapole: return chrom_.decapoles[i].strength;
  }
  return 0.0;
}

double SextupoleDesk::Maximum(int line) const {
  switch (lines_[static_cast<size_t>(line)].kind) {
    case MagnetKind::kSextupole: return limits_.kmax;
    case MagnetKind::kOctupole: return limits_.omax;
    case MagnetKind::kDecapole: return limits_.dmax;
  }
  return 0.0;
}

double SextupoleDesk::Step(int line) const {
  switch (lines_[static_cast<size_t>(line)].kind) {
    case MagnetKind::kSextupole: return limits_.kstp;
    case MagnetKind::kOctupole: return limits_.ostp;
    case MagnetKind::kDecapole: return limits_.dstp;
  }
  return 0.0;
}

// Sextupole locks live in the chromaticity model, octupole locks in the desk's own list, and
// decapoles have no lock.
bool SextupoleDesk::Locked(int line) const {
  const MagnetLine& m = lines_[static_cast<size_t>(line)];
  const size_t i = static_cast<size_t>(m.index);
  switch (m.kind) {
    case MagnetKind::kSextupole: return chrom_.families[i].locked;
    case MagnetKind::kOctupole: return lockedOctupoles_[i];
    case MagnetKind::kDecapole: return false;
  }
  return false;
}

// Writes the strength without a limit check and without evaluating the terms. SetValue does both
// around this call.
void SextupoleDesk::SetStrength(LatticeModel& model, int line, double value) {
  const MagnetLine& m = lines_[static_cast<size_t>(line)];
  const size_t i = static_cast<size_t>(m.index);
  switch (m.kind) {
    case MagnetKind::kSextupole:
      // The line's value is a total: 6 over 3 slices sets a slice strength of 2.
      SetFamilyStrength(chrom_, model, m.index, value / chrom_.families[i].slices);
      break;
    case MagnetKind::kOctupole:
      SetOctupoleStrength(chrom_, model, m.index, value);
      break;
    case MagnetKind::kDecapole:
      // The strength is held twice, in the decapole list and in the lattice element, and both must
      // change together.
      chrom_.decapoles[i].strength = value;
      model.latticeElements[static_cast<size_t>(chrom_.decapoles[i].element)].multipole.bnl = value;
      break;
  }
}

// Limits the value, writes it if it differs and brings the results up to date. The outcome reports
// clipping ahead of anything else, so a caller can tell that its number was not taken as given.
SetOutcome SextupoleDesk::SetValue(LatticeModel& model, int line, double value) {
  if (!std::isfinite(value)) return SetOutcome::kUnchanged;
  const double m = Maximum(line);
  const bool clipped = std::abs(value) > m;
  // With a maximum of 5, a request for -7 becomes -5. If the line already stands at -5, nothing is
  // written but the outcome is still kClipped.
  if (clipped) value = value > 0.0 ? m : -m;
  if (value == Value(line)) return clipped ? SetOutcome::kClipped : SetOutcome::kUnchanged;
  SetStrength(model, line, value);
  // A sextupole change is evaluated with the full design, including the chromaticity pair, and
  // with access to the lattice. The other kinds go through Refresh, which gets no lattice and so
  // leaves its elements alone.
  if (lines_[static_cast<size_t>(line)].kind == MagnetKind::kSextupole) {
    result_ = EvaluateDesign(chrom_, model, design_);
  } else {
    Refresh();
  }
  return clipped ? SetOutcome::kClipped : SetOutcome::kSet;
}

void SextupoleDesk::SetLocked(int line, bool locked) {
  const MagnetLine& m = lines_[static_cast<size_t>(line)];
  const size_t i = static_cast<size_t>(m.index);
  if (m.kind == MagnetKind::kSextupole) chrom_.families[i].locked = locked;
  if (m.kind == MagnetKind::kOctupole) {
    lockedOctupoles_[i] = locked;
    // A lock removes or restores a matrix column, so the number of dropped singular values starts
    // again from 0.
    RebuildOctupoleMatrix(false);
  }
}

bool SextupoleDesk::TermEnabled(int t) const {
  const ChromOptions& o = chrom_.options;
  // While a family pair holds the chromaticities, these two terms are not free to be weighted.
  if (t == kTermChromX || t == kTermChromY) return !design_.chroma.has_value();
  if (t >= kTermH20001 && t <= kTermH10002) return o.inc2q;
  if (t >= kTermQxx && t <= kTermQyy) return o.incqxx;
  if (t == kTermChrom2X || t == kTermChrom2Y || t == kTermChrom3X || t == kTermChrom3Y) return o.inccr2;
  if (t >= kTermH31000 && t <= kTermH00400) return o.incoct;
  return true;
}

// A weight that is not finite is ignored and others are clamped. The factors are part of the
// octupole matrix, so it is rebuilt before the evaluation, with the chosen number of dropped
// values kept.
void SextupoleDesk::SetWeight(LatticeModel& model, int term, double weight) {
  if (!std::isfinite(weight)) return;
  design_.weights.exponent[static_cast<size_t>(term)] = std::clamp(weight, 0.0, kMaxWeight);
  if (octupoles_.valid) RebuildOctupoleMatrix(true);
  Evaluate(model);
}

// Targets enter the right-hand side of the octupole correction but not its matrix, so no rebuild
// is needed. False means that nothing changed, either because the target was the same or because
// it was not finite.
bool SextupoleDesk::SetTarget(LatticeModel& model, int term, double target) {
  double& t = chrom_.options.targets[static_cast<size_t>(term)];
  if (!std::isfinite(target) || t == target) return false;
  t = target;
  Evaluate(model);
  return true;
}

void SextupoleDesk::SetScaling(LatticeModel& model, const TermScaleSettings& scaling) {
  scaling_ = scaling;
  design_.scale = TermScale(scaling_);
  // The scale is a factor of every matrix row, just as the weights are, so the old decomposition
  // no longer fits the new right-hand side.
  if (octupoles_.valid) RebuildOctupoleMatrix(true);
  Evaluate(model);
}

void SextupoleDesk::SetPeriods(int periods) {
  const int old = chrom_.periods;
  ::zan::SetPeriods(chrom_, periods);
  // From the infinite ring (P = 0) there is no ratio: the targets stay.
  if (old != 0) {
    // Targets are ring values and grow with the ring: going from 4 to 8 periods turns 1.5 into 3.
    // The cast keeps a ratio such as 3 to 2 from being cut to 1.
    for (double& t : chrom_.options.targets) t *= static_cast<double>(periods) / old;
  }
  if (octupoles_.valid) RebuildOctupoleMatrix(true);
  Refresh();
}

void SextupoleDesk::SetOptions(LatticeModel& model, bool inc2q, bool incqxx, bool inccr2, bool incoct) {
  ChromOptions& o = chrom_.options;
  // The fit tracks the lattice at four momenta, so it runs just when the higher-order
  // chromaticities are switched on, not each time the options are set. The comparison has to come
  // before the old option is overwritten.
  const bool fit = inccr2 && !o.inccr2;
  o.inc2q = inc2q;
  o.incqxx = incqxx;
  o.inccr2 = inccr2;
  o.incoct = incoct;
  // The fit fills chrom_.fit and has to come before Refresh evaluates the terms.
  if (fit) FitChromaticity(chrom_, model);
  Refresh();
}

void SextupoleDesk::SetVectorSum(bool vector) {
  chrom_.options.vectorSum = vector;
  Refresh();
}

// Keeps up to two ticked families and builds the correction once both are there. A message comes
// back if the pair cannot correct the chromaticities; an incomplete pair is no error and returns
// nothing.
std::optional<std::string> SextupoleDesk::TickChromaFamily(LatticeModel& model, int family, bool on) {
  // This clears the lock of every sextupole family, including those set through SetLocked.
  for (SextFamily& f : chrom_.families) f.locked = false;
  if (on) {
    if (chromaFirst_ < 0) {
      chromaFirst_ = family;
    } else if (family != chromaFirst_) {
      // A third tick replaces the second family: ticking 2, 5 and 7 leaves the pair 2 and 7.
      chromaSecond_ = family;
    }
  } else if (family == chromaFirst_) {
    // The second family moves up, so a lone ticked family is found in chromaFirst_, which the test
    // for a first tick relies on.
    chromaFirst_ = chromaSecond_;
    chromaSecond_ = -1;
  } else if (family == chromaSecond_) {
    chromaSecond_ = -1;
  }
  design_.chroma.reset();
  if (chromaFirst_ < 0 || chromaSecond_ < 0) {
    Refresh();
    return std::nullopt;
  }
  const std::optional<ChromaCorrection> matrix = ChromaMatrix(chrom_, chromaFirst_, chromaSecond_);
  if (!matrix) {
    std::string message = ChromaImpossibleMessage(chrom_, model, chromaFirst_, chromaSecond_);
    // An unusable pair is dropped as a whole, and the next tick starts a new one.
    chromaFirst_ = chromaSecond_ = -1;
    Refresh();
    return message;
  }
  design_.chroma = matrix;
  // The pair now takes care of both chromaticities, so their weight exponents go to 0 and both
  // families are locked against other use.
  design_.weights.exponent[kTermChromX] = design_.weights.exponent[kTermChromY] = 0.0;
  chrom_.families[static_cast<size_t>(chromaFirst_)].locked = true;
  chrom_.families[static_cast<size_t>(chromaSecond_)].locked = true;
  result_ = EvaluateDesign(chrom_, model, design_);
  return std::nullopt;
}

// Copies the selected terms in and rebuilds the matrix for the present weights, scale and locks.
// Automatic correction is switched off when no valid matrix results, for instance when fewer than
// two octupoles are free.
void SextupoleDesk::RebuildOctupoleMatrix(bool keepK) {
  octupoles_.terms = octupoleTerms_;
  OctupoleMatrix(octupoles_, chrom_, design_.weights, design_.scale, lockedOctupoles_, keepK);
  if (!octupoles_.valid) octupoles_.automatic = false;
}

void SextupoleDesk::SelectOctupoleTerms(const std::vector<int>& terms) {
  octupoleTerms_ = terms;
  // Another selection means another set of singular values, so the old number of dropped ones is
  // not carried over.
  RebuildOctupoleMatrix(false);
}

void SextupoleDesk::CorrectOctupoles(LatticeModel& model) {
  if (!octupoles_.valid) return;
  octupoles_.undo.clear();
  // Locked octupoles are saved too, so that positions in the undo list equal octupole indices.
  for (const OctFamily& o : chrom_.octupoles) octupoles_.undo.push_back(o.strength);
  // The right-hand side is read from chrom_.terms, so the terms must match the present strengths
  // before the step is computed.
  EvaluateTerms(chrom_);
  OctupoleCorrect(octupoles_, chrom_, model, design_.weights, design_.scale);
  Refresh();
}

bool SextupoleDesk::UndoOctupoles(LatticeModel& model) {
  // The list is empty before the first correction and after an undo, so a second undo in a row
  // returns false.
  if (octupoles_.undo.size() != chrom_.octupoles.size() || octupoles_.undo.empty()) return false;
  for (size_t o = 0; o < chrom_.octupoles.size(); ++o) {
    SetOctupoleStrength(chrom_, model, static_cast<int>(o), octupoles_.undo[o]);
  }
  octupoles_.undo.clear();
  Refresh();
  return true;
}

void SextupoleDesk::DropSingularValues(int change) {
  if (!octupoles_.valid || !octupoles_.svd) return;
  const int n = static_cast<int>(octupoles_.svd->w.size());
  // With 4 singular values the number dropped stays within 0 to 3. No strength changes here; the
  // new truncation takes effect in the next correction.
  octupoles_.dropped = std::clamp(octupoles_.dropped + change, 0, std::max(0, n - 1));
  TruncateSingularValues(octupoles_);
}

void SextupoleDesk::SetAutomatic(LatticeModel& model, bool on) {
  // A request to switch on is refused without a valid matrix, and the flag then stays false.
  octupoles_.automatic = on && octupoles_.valid;
  Evaluate(model);
}

// Sets the magnets named in the text and returns how many lines of the desk were matched. A match
// counts even if SetValue clipped the value or found it unchanged. Lines that do not parse are
// skipped.
int SextupoleDesk::LoadStrengths(LatticeModel& model, const std::vector<std::string>& text) {
  int set = 0;
  for (const std::string& line : text) {
    const std::optional<StrengthLine> parsed = ParseStrengthLine(line);
    if (!parsed) continue;
    const bool octupole = parsed->parameter == "k3l";
    for (int l = 0; l < static_cast<int>(lines_.size()); ++l) {
      const MagnetLine& m = lines_[static_cast<size_t>(l)];
      const size_t i = static_cast<size_t>(m.index);
      if (octupole && m.kind == MagnetKind::kOctupole &&
          model.latticeElements[static_cast<size_t>(chrom_.octupoles[i].element)].name == parsed->name) {
        // The k3l value is already integrated over the length and is divided by 3! = 6, so 0.6
        // becomes 0.1.
        SetValue(model, l, parsed->value / 6.0);
        ++set;
      } else if (!octupole && m.kind == MagnetKind::kSextupole) {
        const Element& e = model.latticeElements[static_cast<size_t>(chrom_.families[i].element)];
        if (e.name != parsed->name) continue;
        // Here the value is per unit length, so it is halved and multiplied by the element's
        // length: 4 with a length of 0.25 gives 0.5.
        SetValue(model, l, parsed->value / 2.0 * e.length);
        ++set;
      }
    }
  }
  // Locks are cleared if a pair was active, because the pair set them. Without a pair, locks
  // chosen by hand remain.
  if (design_.chroma) {
    for (SextFamily& f : chrom_.families) f.locked = false;
  }
  design_.chroma.reset();
  chromaFirst_ = chromaSecond_ = -1;
  octupoles_.automatic = false;
  Refresh();
  return set;
}

// Magnets are matched by index, not by name, so `from` must list them in the same order. The
// strengths go in without the limits of SetValue, and the evaluation waits until all are written.
void SextupoleDesk::TakeStrengths(LatticeModel& model, const ChromModel& from) {
  for (size_t f = 0; f < chrom_.families.size() && f < from.families.size(); ++f) {
    SetFamilyStrength(chrom_, model, static_cast<int>(f), from.families[f].sliceStrength);
  }
  for (size_t o = 0; o < chrom_.octupoles.size() && o < from.octupoles.size(); ++o) {
    SetOctupoleStrength(chrom_, model, static_cast<int>(o), from.octupoles[o].strength);
  }
  Evaluate(model);
}

// The returned design points to the caller's `octupoles`, which must therefore outlive it. Working
// on that copy leaves the desk's own matrix state alone.
SextupoleDesign SextupoleDesk::DesignFor(OctupoleSvd& octupoles) const {
  SextupoleDesign d = design_;
  octupoles = octupoles_;
  d.octupoles = &octupoles;
  return d;
}

void SextupoleDesk::Evaluate(LatticeModel& model) { result_ = EvaluateDesign(chrom_, model, design_); }

// Recomputes terms and penalty from the strengths already in chrom_. The terms come first so that
// the penalty belongs to the same state.
void SextupoleDesk::Refresh() {
  EvaluateTerms(chrom_);
  result_ = Penalty(chrom_, design_.weights, design_.scale);
}

SextupoleResults SextupoleDesk::Results() const {
  SextupoleResults r;
  const auto& t = chrom_.terms;
  r.available = true;
  r.incqxx = chrom_.options.incqxx;
  r.qxx = t[kTermQxx].real();
  r.qxy = t[kTermQxy].real();
  r.qyy = t[kTermQyy].real();
  r.chromX[0] = t[kTermChromX].real();
  r.chromY[0] = t[kTermChromY].real();
  // Without this option the second and third orders keep the defaults of SextupoleResults instead
  // of taking stale term values.
  if (chrom_.options.inccr2) {
    r.chromX[1] = t[kTermChrom2X].real();
    r.chromY[1] = t[kTermChrom2Y].real();
    r.chromX[2] = t[kTermChrom3X].real();
    r.chromY[2] = t[kTermChrom3Y].real();
  }
  return r;
}

// The one-period tunes are multiplied by `periods`, which is passed separately from chrom.periods:
// 4 periods at 3.2 give 12.8. The chromatic coefficients are copied from the terms as they stand.
TuneFootprint DesignFootprint(const ChromModel& chrom, int periods, const TermScaleSettings& scaling) {
  TuneFootprint f;
  const auto& t = chrom.terms;
  f.qx = periods * chrom.qx;
  f.qy = periods * chrom.qy;
  // The setting is in percent, so 2 becomes 0.02.
  f.dpp = scaling.dpp * 0.01;
  f.c1x = t[kTermChromX].real();
  f.c1y = t[kTermChromY].real();
  if (chrom.options.inccr2) {
    f.c2x = t[kTermChrom2X].real();
    f.c2y = t[kTermChrom2Y].real();
    f.c3x = t[kTermChrom3X].real();
    f.c3y = t[kTermChrom3Y].real();
  }
  f.amplitude = chrom.options.incqxx;
  if (f.amplitude) {
    // The factor 1e-6 brings the settings to the unit of the tune shift terms. A twoJx of 10
    // becomes 1e-5, and with a kTermQxx of 1000 the horizontal tune moves by 0.01.
    const double jx = scaling.twoJx * 1e-6, jy = scaling.twoJy * 1e-6;
    // Index 0 is the point with horizontal amplitude alone and index 1 the one with vertical
    // amplitude alone. The cross term kTermQxy serves both.
    f.ax[0] = f.qx + t[kTermQxx].real() * jx;
    f.ay[0] = f.qy + t[kTermQxy].real() * jx;
    f.ax[1] = f.qx + t[kTermQxy].real() * jy;
    f.ay[1] = f.qy + t[kTermQyy].real() * jy;
  }
  return f;
}

// First-order terms are linear in the strengths, so each total is a plain sum over the families.
// Slice strengths 2 and 4 with unit values 3 and -1 give 2 * 3 - 4 = 2. Without families the
// totals are zero.
std::vector<Cplx> SextupoleDesk::FirstOrderTotals() const {
  std::vector<Cplx> totals(kFirstOrderTerms);
  for (const SextFamily& f : chrom_.families) {
    for (size_t t = 0; t < totals.size(); ++t) totals[t] += f.sliceStrength * f.unitOnePeriod[t];
  }
  return totals;
}

}  // namespace zan
