/*
 * Holds the state of one lifetime study and keeps it consistent as inputs change. The constructor
 * solves the periodic optics once and collects the apertures; after that Recompute refreshes the
 * chain from samples through beam, sizes and volumes to rates and lifetimes, starting as far down
 * as the changed input allows. Tracked acceptances come from outside: Search describes the job,
 * ApplyAcceptance stores its result by sample index, and dynamicValid_ tells whether the rates may
 * use it.
 */
#include "tracking/touschek/touschek_study.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/format.h"
#include "optics/output/fine_sampling.h"
#include "optics/solution/optics_run.h"

namespace zan {
namespace {

// Samples closer than this to the previous one are the same point (element boundaries).
constexpr double kSameSample = 1e-12;
// H must change by this share of its largest value for a new acceptance.
constexpr double kRecomputeShare = 0.001;

// Trapezoidal integral of f over the samples.
template <typename F>
double Integral(const std::vector<TouschekSample>& samples, F f) {
  // Fewer than two samples give 0, which LifetimeOf turns into an infinite lifetime.
  double sum = 0.0;
  for (size_t i = 1; i < samples.size(); ++i) {
    sum += (f(samples[i]) + f(samples[i - 1])) / 2.0 * (samples[i].s - samples[i - 1].s);
  }
  return sum;
}

// L over the integral of the rate; infinite without losses.
double LifetimeOf(double length, double integral) {
  return integral > 0.0 ? length / integral : std::numeric_limits<double>::infinity();
}

// A missing bremsstrahlung lifetime adds no loss: beyond its formula's end the rate is zero.
double TotalHours(double elastic, const std::optional<double>& bremsstrahlung, double touschek) {
  const double brems = bremsstrahlung ? 1.0 / *bremsstrahlung : 0.0;
  // Loss rates add, not lifetimes, so an infinite lifetime contributes nothing. The last division
  // turns seconds into hours.
  return 1.0 / (1.0 / elastic + brems + 1.0 / touschek) / 3600.0;
}

std::string Percent(double fraction) { return FormatGeneral(100.0 * fraction, 6) + " %"; }

}  // namespace

TouschekStudy::TouschekStudy(const LatticeModel& model, const TouschekInputs& inputs)
    : model_(model), inputs_(inputs) {
  OpticsSession session;
  AllocateOpticsTable(session.table, model_);
  SelectStart(session.options, model_, kStartPeriodic);
  opticsFailed_ = OpticsRun(session, model_, 0).AnyFailed();
  table_ = std::move(session.table);
  summary_ = table_.summaries[0];
  // At least one period, so that the period length below never divides by zero.
  periods_ = std::max(model_.glob.periods, 1);
  periodLength_ = summary_.length / periods_;
  const std::vector<OpticsRow>& rows = table_.columns[0];
  // Stays infinite when no element limits the vertical plane. The elastic factor then becomes 0
  // and the elastic gas lifetime infinite.
  double minVertical = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= model_.LatticeCount() && j < static_cast<int>(rows.size()); ++j) {
    const int e = model_.lattice[static_cast<size_t>(j)].element;
    if (e < 0 || e >= static_cast<int>(model_.latticeElements.size())) continue;
    const Element& el = model_.latticeElements[static_cast<size_t>(e)];
    const OpticsRow& row = rows[static_cast<size_t>(j)];
    elementOptics_.push_back({el.apertureX, row[kRowBetaX], row[kRowEtaX]});
    // Row j holds the optics at the end of element j and row j - 1 those at its start, so the two
    // points span the element with a constant aperture.
    apertures_.push_back({rows[static_cast<size_t>(j - 1)][kRowS], el.apertureX, el.apertureY});
    apertures_.push_back({row[kRowS], el.apertureX, el.apertureY});
    maxima_.aperture = std::max({maxima_.aperture, el.apertureX, el.apertureY});
    if (el.apertureY > 0.0 && row[kRowBetaY] > 0.0) {
      // The factor 1e-6 turns mm^2 into m^2: 5 mm at a beta of 10 m gives 2.5e-6 m.
      minVertical = std::min(minVertical, el.apertureY * el.apertureY * 1e-6 / row[kRowBetaY]);
    }
  }
  verticalApertureFactor_ = minVertical;
  for (const OpticsRow& row : rows) {
    maxima_.betax = std::max(maxima_.betax, row[kRowBetaX]);
    maxima_.betay = std::max(maxima_.betay, row[kRowBetaY]);
    maxima_.etax = std::max(maxima_.etax, std::abs(row[kRowEtaX]));
  }
  // Input number 0 stands for a full computation. It needs the table, element optics and vertical
  // limit set above.
  Recompute(0);
}

// Returns true only when the stored value changed, so a caller can skip its own update otherwise.
// The comparison uses the clamped value: entering a number beyond a bound that is already set
// changes nothing.
bool TouschekStudy::SetInput(int k, double value) {
  if (k < 1 || k > kTouschekInputCount) return false;
  value = ClampTouschekInput(k, value, inputs_, summary_.length);
  if (value == inputs_[k]) return false;
  inputs_[k] = value;
  // Keeps the bunches at or below the harmonic number. One Recompute covers both changes, since it
  // derives the bunch charge anew from all inputs.
  if (k == kTouschekHarmonic && inputs_[kTouschekBunches] > value) inputs_[kTouschekBunches] = value;
  Recompute(k);
  return true;
}

// The order matters: the sizes read the samples and the beam, and the volumes read the bunch
// length of the new beam. Current and bunch number alter only the charge and K_T, so they need no
// new sizes or volumes.
void TouschekStudy::Recompute(int k) {
  if (k == 0 || k == kTouschekDs) SamplePeriod();
  beam_ = ComputeTouschekBeam(summary_, model_.glob.energy, inputs_);
  if (k == 0 || k == kTouschekEnergy || k == kTouschekCoupling || k == kTouschekDs) {
    BeamSizes();
  } else if (k == kTouschekVoltage || k == kTouschekHarmonic) {
    Volumes();
  }
  if (k == 0 || k == kTouschekEnergy || k == kTouschekCoupling || k == kTouschekDs ||
      k == kTouschekResolution || k == kTouschekTurns) {
    // A new ds replaces the samples and with them the stored acceptances, while resolution and
    // turns are parameters of the search itself.
    dynamicValid_ = false;
  }
  if (k <= kTouschekDs || k >= kTouschekGasZ) ComputeLifetimes();
}

void TouschekStudy::SamplePeriod() {
  samples_.clear();
  const FineSamplingOptions options{0.0, periodLength_, inputs_[kTouschekDs], true};
  for (const SamplePoint& p : FineSampling(table_, 0, model_, false, options)) {
    // Keeps s strictly increasing, so that no interval of the integrals is empty and a boundary
    // shared by two elements counts once.
    if (!samples_.empty() && !(p.s > samples_.back().s + kSameSample)) continue;
    TouschekSample t;
    t.s = p.s;
    t.betax = p.betax;
    t.alphax = p.alphax;
    t.betay = p.betay;
    t.alphay = p.alphay;
    t.etax = p.etax;
    t.etaxp = p.etaxp;
    t.curlyH = p.curlyH;
    samples_.push_back(t);
  }
  double maxH = 0.0;
  for (const TouschekSample& t : samples_) maxH = std::max(maxH, std::abs(t.curlyH));
  maxima_.curlyH = maxH;
  maxima_.maLin = 0.0;
  for (size_t i = 0; i < samples_.size(); ++i) {
    TouschekSample& t = samples_[i];
    // The first sample has no predecessor to copy. With a largest H of 0.02 m a neighbour must
    // differ by more than 2e-5 m, so along stretches without bends, where H is constant, the
    // acceptance is copied. The same flag later selects the samples that are tracked.
    t.recompute = i == 0 || std::abs(t.curlyH - samples_[i - 1].curlyH) > kRecomputeShare * maxH;
    t.maLin = t.recompute ? LinearMomentumAcceptance(t.curlyH, elementOptics_) : samples_[i - 1].maLin;
    maxima_.maLin = std::max(maxima_.maLin, t.maLin);
  }
  // The samples begin at the start of the period, so the last position serves as the averaging
  // length; the test below avoids dividing by zero.
  const double lastS = samples_.empty() ? 0.0 : samples_.back().s;
  const double meanBetaY = lastS > 0.0 ? Integral(samples_, [](const TouschekSample& t) { return t.betay; }) / lastS : 0.0;
  elasticFactor_ = meanBetaY / verticalApertureFactor_;
}

void TouschekStudy::BeamSizes() {
  maxima_.sigmaX = 0.0;
  maxima_.sigmaY = 0.0;
  for (TouschekSample& t : samples_) {
    const double dx = beam_.sigmaDelta * t.etax;
    // Dispersive and betatron parts add in squares: a spread of 0.001 at 0.5 m dispersion and an
    // emittance of 1e-8 m at a beta of 10 m give the root of 2.5e-7 + 1e-7, about 0.59 mm.
    t.sigmaX = std::sqrt(dx * dx + beam_.emitX * t.betax);
    t.sigmaY = std::sqrt(beam_.emitY * t.betay);
    t.divergence = TouschekDivergence(beam_.sigmaDelta, beam_.emitX, t.curlyH, t.sigmaX);
    maxima_.sigmaX = std::max(maxima_.sigmaX, t.sigmaX);
    maxima_.sigmaY = std::max(maxima_.sigmaY, t.sigmaY);
  }
  Volumes();
}

// Separate from BeamSizes because voltage and harmonic number change only the bunch length, which
// leaves the transverse sizes valid.
void TouschekStudy::Volumes() {
  maxima_.volume = 0.0;
  for (TouschekSample& t : samples_) {
    t.volume = t.sigmaX * t.sigmaY * beam_.sigmaS;
    maxima_.volume = std::max(maxima_.volume, t.volume);
  }
}

void TouschekStudy::Rates() {
  double zetaMax = 0.0;
  maxima_.rateMax = 0.0;
  maxima_.rateMin = std::numeric_limits<double>::infinity();
  // A particle is lost at whichever limit comes first, bucket or aperture, so each acceptance
  // below is the smaller of the two.
  const double bucket = std::min(beam_.deltaRf, kLargestTouschekAcceptance);
  for (TouschekSample& t : samples_) {
    const double lin = std::min(bucket, t.maLin);
    t.zetaLin = TouschekZeta(lin, beam_.gamma, t.divergence);
    t.rateLin = TouschekRateLinear(lin, beam_.kT, beam_.gamma, t.volume, t.divergence);
    zetaMax = std::max(zetaMax, t.zetaLin);
    maxima_.rateMax = std::max(maxima_.rateMax, t.rateLin);
    maxima_.rateMin = std::min(maxima_.rateMin, t.rateLin);
    if (!dynamicValid_) continue;
    const double pos = std::min(bucket, t.maPos);
    // The negative side is stored with its sign and turned positive here. A bucket of 0.05 with
    // tracked limits 0.06 and -0.03 gives 0.05 and 0.03.
    const double neg = std::min(bucket, -t.maNeg);
    t.zetaPos = TouschekZeta(pos, beam_.gamma, t.divergence);
    t.zetaNeg = TouschekZeta(neg, beam_.gamma, t.divergence);
    t.rateDyn = TouschekRateSides(pos, neg, beam_.kT, beam_.gamma, t.volume, t.divergence);
    zetaMax = std::max({zetaMax, t.zetaPos, t.zetaNeg});
    maxima_.rateMax = std::max(maxima_.rateMax, t.rateDyn);
    maxima_.rateMin = std::min(maxima_.rateMin, t.rateDyn);
  }
  // Without a positive zeta the maximum becomes 1, so it can still serve as a scale.
  maxima_.zeta = zetaMax > 0.0 ? zetaMax : 1.0;
  if (samples_.empty()) maxima_.rateMin = 0.0;
}

void TouschekStudy::ComputeLifetimes() {
  Rates();
  const int z = static_cast<int>(std::lround(inputs_[kTouschekGasZ]));
  const int n = static_cast<int>(std::lround(inputs_[kTouschekGasN]));
  // From pbar to Pa: 1 pbar is 1e-12 bar, or 1e-7 Pa.
  const double pressure = 1e-7 * inputs_[kTouschekPressure];
  TouschekLifetimes& l = lifetimes_;
  l.elastic = GasElasticLifetime(beam_.gamma, elasticFactor_, z, n, pressure);
  l.bremsstrahlung = GasBremsstrahlungLifetime(beam_.deltaRf, z, n, pressure);
  // One period is enough, because length and integral both grow with the number of periods and
  // their ratio stays the same.
  l.touschekLinear = LifetimeOf(periodLength_, Integral(samples_, [](const TouschekSample& t) { return t.rateLin; }));
  l.totalLinearHours = TotalHours(l.elastic, l.bremsstrahlung, l.touschekLinear);
  l.touschekDynamic.reset();
  l.totalDynamicHours.reset();
  if (dynamicValid_) {
    l.touschekDynamic =
        LifetimeOf(periodLength_, Integral(samples_, [](const TouschekSample& t) { return t.rateDyn; }));
    l.totalDynamicHours = TotalHours(l.elastic, l.bremsstrahlung, *l.touschekDynamic);
  }
}

AcceptanceSearch TouschekStudy::Search(bool synchronous) const {
  AcceptanceSearch search;
  for (const TouschekSample& t : samples_) {
    search.s.push_back(t.s);
    search.maLin.push_back(t.maLin);
    search.recompute.push_back(t.recompute ? 1 : 0);
  }
  // From percent to a fraction: an input of 0.01 % ends the search at a step of 1e-4.
  search.resolution = inputs_[kTouschekResolution] / 100.0;
  search.turns = static_cast<int>(std::lround(inputs_[kTouschekTurns]));
  search.nus = synchronous ? beam_.nus : 0.0;
  return search;
}

void TouschekStudy::ApplyAcceptance(const AcceptanceResult& result) {
  // A stopped search or a different number of samples leaves the study untouched, including
  // earlier tracked values.
  if (!result.complete || result.pos.size() != samples_.size()) return;
  for (size_t i = 0; i < samples_.size(); ++i) {
    samples_[i].maPos = result.pos[i];
    samples_[i].maNeg = result.neg[i];
  }
  // Must be set before ComputeLifetimes, which otherwise leaves out the tracked rates and
  // lifetimes.
  dynamicValid_ = true;
  ComputeLifetimes();
}

// The first reason found is returned, and an empty text means that there is none. Lattice problems
// come before RF problems, because the bucket is computed from the optics summary.
std::string TouschekStudy::Failure() const {
  if (!(summary_.length > 0.0)) return "the lattice has zero length";
  if (opticsFailed_) return "no periodic solution at dp/p = 0";
  return RfBucketProblem(beam_.energyLoss, beam_.voltage, beam_.alphaC);
}

std::vector<std::string> TouschekStudy::Warnings() const {
  std::vector<std::string> warnings;
  // With a failure there is nothing to qualify, so only Failure speaks. Otherwise both limits are
  // tested separately: a height of 0.7 gives only the bremsstrahlung warning, 1.2 gives both.
  if (!Failure().empty()) return warnings;
  if (beam_.deltaRf > kLargestTouschekAcceptance) {
    warnings.push_back("the RF bucket height " + Percent(beam_.deltaRf) + " exceeds " +
                       Percent(kLargestTouschekAcceptance) + "; the Touschek lifetimes take an acceptance of " +
                       Percent(kLargestTouschekAcceptance));
  }
  if (!(beam_.deltaRf < kLargestBremsstrahlungAcceptance)) {
    warnings.push_back("the RF bucket height " + Percent(beam_.deltaRf) + " is not below " +
                       Percent(kLargestBremsstrahlungAcceptance) +
                       ", where the gas bremsstrahlung formula ends; no bremsstrahlung lifetime, its losses are "
                       "left out of the total");
  }
  return warnings;
}

std::array<double, kTouschekOutputCount> TouschekStudy::Outputs() const {
  // The order and units must match kTouschekOutputs. NaN marks a bremsstrahlung lifetime that does
  // not exist, and the Touschek entry is the one from the linear acceptance.
  return {static_cast<double>(periods_),
          summary_.length,
          beam_.energyLoss / 1e6,
          100.0 * beam_.sigmaDelta,
          1e9 * beam_.emitX,
          1e9 * beam_.emitY,
          1e9 * beam_.charge,
          1000.0 * beam_.sigmaS,
          100.0 * beam_.deltaRf,
          beam_.nus,
          lifetimes_.elastic / 3600.0,
          lifetimes_.bremsstrahlung ? *lifetimes_.bremsstrahlung / 3600.0 : std::numeric_limits<double>::quiet_NaN(),
          lifetimes_.touschekLinear / 3600.0};
}

}  // namespace zan
