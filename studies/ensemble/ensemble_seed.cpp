/*
 * Takes one seed from a copy of the design to its analysed result. The design is solved once into
 * a reference of beta functions, tunes, chromaticities and start values. Each seed then gets its
 * errors and orbit correction, after which the two family corrections pull it back to the
 * reference. Optics are compared with the reference position by position, while the aperture and
 * acceptance analyses share one further copy solved from the design's start values. An error in
 * the orbit or a family correction ends the seed early, and a stopped analysis is reported apart
 * from errors.
 */
#include "studies/ensemble/ensemble_seed.h"

#include <algorithm>
#include <cmath>

#include "optics/output/optics_table.h"
#include "optics/solution/optics_with_errors.h"
#include "optics/solution/periodic_at_zero.h"
#include "studies/orbit/orbit_devices.h"
#include "tracking/touschek/touschek_study.h"

namespace zan {

namespace {

// Root mean square and largest absolute value of a list.
struct Spread {
  double rms = 0.0, peak = 0.0;
};
// The rms is taken about zero, not about the mean, so a constant offset counts in full: {3, -4}
// gives rms sqrt(25/2) = 3.54 and peak 4. An empty list returns zeros before the division by its
// size.
Spread SpreadOf(const std::vector<double>& values) {
  Spread s;
  if (values.empty()) return s;
  double sum = 0.0;
  for (double v : values) {
    sum += v * v;
    s.peak = std::max(s.peak, std::abs(v));
  }
  s.rms = std::sqrt(sum / static_cast<double>(values.size()));
  return s;
}

}  // namespace

// Monitors are required even when the orbit correction is switched off. A disabled family pair is
// skipped, so its names may stay empty; otherwise the first problem found is returned.
std::string CheckEnsemble(const LatticeModel& design, const EnsembleDescription& d) {
  if (CollectOrbitDevices(design, OrbitMode::kOrbit).bpms.empty()) {
    return "the lattice has no monitors to measure and correct the orbit at";
  }
  for (const auto& [pair, kind] : {std::pair{&d.tuneFamilies, kQuadrupole}, std::pair{&d.chromaFamilies, kSextupole}}) {
    if (!pair->enabled) continue;
    for (const std::string& name : pair->names) {
      if (std::string problem = CheckFamily(design, name, kind); !problem.empty()) return problem;
    }
  }
  return {};
}

EnsembleDesign ComputeEnsembleDesign(LatticeModel& model, const EnsembleDescription& description) {
  EnsembleDesign design;
  design.solved = SolvePeriodicAtZero(model);
  // Read after the solve on the unprepared model; TrackedCopy later hands these values to each
  // tracked seed as the start of its search.
  design.start = model.glob.initialOptics;
  LatticeModel prepared = model;
  EnsembleDescription errorFree = description;
  // Only the errors are cleared. The correction settings stay, so the copy goes through the same
  // orbit job as a seed does and ends with the same lattice positions.
  errorFree.errors = {};
  errorFree.strengthErrors = {};
  // The call stands left of && so that it runs even after a failed first solve; the other way
  // round it would be short-circuited and `prepared` would stay unprepared.
  design.solved = ApplySeedErrors(prepared, errorFree, 0).ok && design.solved;
  OpticsSession session;
  design.solved = SolvePeriodicAtZero(prepared, session) && design.solved;
  // Rows are stored from index 0 without gaps, because AnalyseOptics pairs row j of a seed with
  // entry j here.
  for (const OpticsRow& row : session.table.columns[0]) {
    design.betax.push_back(row[kRowBetaX]);
    design.betay.push_back(row[kRowBetaY]);
  }
  const LatticeSummary& summary = session.table.summaries[0];
  design.tunes = {static_cast<double>(summary.tuneX), static_cast<double>(summary.tuneY)};
  // Measured by the same function that CorrectFamilies passes to the correction, sextupole kicks
  // included, so target and measured value share one definition.
  const std::optional<RingPair> chromaticities = RingChromaticities(prepared);
  design.solved = design.solved && chromaticities.has_value();
  if (chromaticities) design.chromaticities = *chromaticities;
  return design;
}

OrbitJobResult ApplySeedErrors(LatticeModel& model, const EnsembleDescription& description, std::int64_t seed) {
  OrbitJob job;
  job.errors = description.errors;
  // Replaces whatever seed the description's error inputs hold; the unit's seed number is the one
  // that counts.
  job.errors.seed = seed;
  job.strengthErrors = description.strengthErrors;
  job.correct = description.correction.enabled;
  job.iterations = description.correction.iterations;
  job.singularValues = description.correction.singularValues;
  return RunOrbitJob(model, job);
}

// Tunes come first because changing quadrupoles also changes the chromaticity, which the
// sextupoles then settle. The family names are stored before each correction runs, so a failed
// result still tells which families were tried.
bool CorrectFamilies(LatticeModel& model, const EnsembleDescription& d, const EnsembleDesign& design,
                     EnsembleSeedResult& result) {
  if (d.tuneFamilies.enabled) {
    result.tuneFamilies = d.tuneFamilies.names;
    result.tuneCorrection =
        CorrectWithFamilies(model, d.tuneFamilies.names, kQuadrupole, design.tunes, RingTunes, kTuneTolerance);
    if (!result.tuneCorrection->ok) {
      result.error = "tune correction: " + result.tuneCorrection->error;
      return false;
    }
  }
  if (d.chromaFamilies.enabled) {
    result.chromaFamilies = d.chromaFamilies.names;
    result.chromaCorrection = CorrectWithFamilies(model, d.chromaFamilies.names, kSextupole, design.chromaticities,
                                                  RingChromaticities, kChromaticityTolerance);
    if (!result.chromaCorrection->ok) {
      result.error = "chromaticity correction: " + result.chromaCorrection->error;
      return false;
    }
  }
  return true;
}

// The figures are filled in whether or not the solution was found, so read `solved` before using
// them.
EnsembleOptics AnalyseOptics(LatticeModel& model, const EnsembleDesign& design) {
  EnsembleOptics optics;
  OpticsSession session;
  session.state.nonlinearKicks = true;  // the sextupoles' feed-down on the closed orbit
  optics.solved = SolvePeriodicWithErrors(model, session);
  const LatticeSummary& summary = session.table.summaries[0];
  optics.qx = static_cast<double>(summary.tuneX);
  optics.qy = static_cast<double>(summary.tuneY);
  optics.chromX = summary.chromX;
  optics.chromY = summary.chromY;
  optics.emitX = summary.emitX;
  const std::vector<OpticsRow>& rows = session.table.columns[0];
  std::vector<double> beatX, beatY, eta, orbitX, orbitY;
  // Position 0 is left out of the statistics, and the shorter of the two lists sets the end, so no
  // seed row is compared with a missing design value.
  for (size_t j = 1; j < rows.size() && j < design.betax.size(); ++j) {
    // Relative beating: a beta of 11 m where the design has 10 m gives 0.1.
    beatX.push_back(rows[j][kRowBetaX] / design.betax[j] - 1.0);
    beatY.push_back(rows[j][kRowBetaY] / design.betay[j] - 1.0);
    eta.push_back(rows[j][kRowEtaX]);
    orbitX.push_back(rows[j][kRowOrbitX]);
    orbitY.push_back(rows[j][kRowOrbitY]);
  }
  const Spread bx = SpreadOf(beatX), by = SpreadOf(beatY);
  optics.betaBeatRms = {bx.rms, by.rms};
  optics.betaBeatPeak = {bx.peak, by.peak};
  optics.etaXRms = SpreadOf(eta).rms;
  optics.orbitRms = {SpreadOf(orbitX).rms, SpreadOf(orbitY).rms};
  return optics;
}

// Works on its own copy, so the corrected model keeps its start values. They must be replaced
// before the solve, which begins its search from them.
LatticeModel TrackedCopy(const LatticeModel& model, const EnsembleDesign& design) {
  LatticeModel tracked = model;
  tracked.glob.initialOptics = design.start;
  SolvePeriodicAtZero(tracked);
  return tracked;
}

EnsembleAperture AnalyseDynamicAperture(const LatticeModel& tracked, const DaSettings& settings,
                                        const std::atomic<bool>* stop) {
  EnsembleAperture result;
  const DaStudy study(tracked, settings);
  DaGrid grid = study.DefaultGrid();
  DaRunOptions options;
  options.threads = 1;
  options.stop = stop;
  // A run that does not finish leaves `valid` false, which RunEnsembleSeed takes as a stop; the
  // rows and area below are still filled from the grid as it stands.
  result.valid = study.Run(grid, options);
  result.survived = SurvivalRows(grid);
  // The grid is rectangular, so its bottom row gives all horizontal cell centres and its first
  // column all vertical ones.
  for (int i = 0; i < grid.h.cells; ++i) result.h.push_back(grid.points[static_cast<size_t>(grid.Index(i, 0))].h);
  for (int i = 0; i < grid.v.cells; ++i) result.v.push_back(grid.points[static_cast<size_t>(grid.Index(0, i))].v);
  result.area = SurvivingArea(grid);
  result.fraction = SurvivingFraction(grid);
  return result;
}

EnsembleAcceptance AnalyseAcceptance(const LatticeModel& tracked, const TouschekInputs& inputs,
                                     const std::atomic<bool>* stop) {
  EnsembleAcceptance result;
  TouschekInputs own = inputs;
  // The ring's energy overrides the one in the inputs, so the lifetime belongs to the lattice that
  // is tracked.
  own[kTouschekEnergy] = tracked.glob.energy;
  TouschekStudy study(tracked, own);
  // As zan touschek sets its inputs: each brought into its range on this ring.
  for (int k = kTouschekCoupling; k <= kTouschekInputCount; ++k) study.SetInput(k, own[k]);
  ParallelOptions options;
  options.threads = 1;
  options.stop = stop;
  // Must come before the samples and lifetimes are read, since the tracked acceptance enters the
  // study here.
  study.ApplyAcceptance(TrackMomentumAcceptance(study.Model(), study.Search(false), options));
  result.valid = study.DynamicValid();
  for (const TouschekSample& t : study.Samples()) {
    result.s.push_back(t.s);
    result.maLin.push_back(t.maLin);
    result.maPos.push_back(t.maPos);
    result.maNeg.push_back(t.maNeg);
  }
  const TouschekLifetimes& l = study.Lifetimes();
  // From seconds to hours: 7200 s gives 2 h. The total lifetimes are already in hours and are
  // copied unchanged.
  result.touschekLinearHours = l.touschekLinear / 3600.0;
  result.lifetimeLinearHours = l.totalLinearHours;
  // Left empty, not zero, when the study has no lifetime from tracking.
  if (l.touschekDynamic) result.touschekDynamicHours = *l.touschekDynamic / 3600.0;
  result.lifetimeDynamicHours = l.totalDynamicHours;
  return result;
}

EnsembleSeedResult RunEnsembleSeed(const LatticeModel& design, const EnsembleDesign& reference,
                                   const EnsembleDescription& description, std::int64_t seed,
                                   const std::atomic<bool>* stop) {
  EnsembleSeedResult result;
  result.seed = seed;
  LatticeModel model = design;
  result.orbit = ApplySeedErrors(model, description, seed);
  // Copied before the check, so a seed whose orbit fails still passes its notes on.
  result.notes = result.orbit->notes;
  if (!result.orbit->ok) {
    result.error = result.orbit->error;
    return result;
  }
  if (!CorrectFamilies(model, description, reference, result)) return result;
  if (description.optics) result.optics = AnalyseOptics(model, reference);
  // One copy serves both analyses, and none is made when neither is asked for.
  if (description.dynamicAperture || description.touschek) {
    const LatticeModel tracked = TrackedCopy(model, reference);
    if (description.dynamicAperture) {
      result.da = AnalyseDynamicAperture(tracked, description.da, stop);
      result.stopped = !result.da->valid;
    }
    // A stop during the aperture run also skips the acceptance, so `touschek` then stays empty.
    if (description.touschek && !result.stopped) {
      result.touschek = AnalyseAcceptance(tracked, description.touschekInputs, stop);
      result.stopped = !result.touschek->valid;
    }
  }
  // Also reached after a stop: `ok` says that no correction failed, so a caller has to look at
  // `stopped` as well before keeping the result.
  result.ok = true;
  return result;
}

}  // namespace zan
