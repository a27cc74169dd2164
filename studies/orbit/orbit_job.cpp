/*
 * Runs a complete orbit study on the caller's model: optional corrector insertion, errors, closed
 * orbit, optional correction and statistics. Each failure fills `error` and returns early with
 * `ok` still false, but notes and statistics gathered up to then stay in the result. The study is
 * built on the model after the correctors are inserted, and the statistics before correction are
 * read ahead of the first kick.
 */
#include "studies/orbit/orbit_job.h"

#include <algorithm>
#include <functional>

namespace zan {

OrbitJobResult RunOrbitJob(LatticeModel& model, const OrbitJob& job) {
  OrbitJobResult result;
  if (job.correct) {
    std::string error;
    const int equipped = AddCorrectorsAtMonitors(model, error);
    if (equipped < 0) {
      result.error = error;
      return result;
    }
    if (equipped > 0) {
      result.notes.push_back("the lattice has no correctors; a horizontal and a vertical corrector are put after each of its " +
                             std::to_string(equipped) + " monitors");
    }
  }
  OrbitStudy study(model, OrbitMode::kOrbit);
  if (!study.DeviceError().empty()) result.notes.push_back(study.DeviceError());
  study.SelectStart(kStartPeriodic);
  study.SetErrors(job.errors, job.strengthErrors);
  if (study.OrbitFailed()) {
    result.error = "no closed orbit exists for these errors (the orbit is lost)";
    return result;
  }
  result.before = study.Statistics(OrbitStatisticsMode::kBpm);
  if (job.correct) {
    if (study.Devices().usedBpms.empty() || study.Devices().correctors.empty()) {
      result.error = "the lattice has no monitors to correct the orbit at";
      return result;
    }
    if (study.EnsureResponse() == ResponseStatus::kNotPeriodic) {
      result.error = "optics not periodic";
      return result;
    }
    for (int p = 0; p < 2; ++p) {
      // Zero or less leaves the study's own choice for this plane in place.
      if (job.singularValues[static_cast<size_t>(p)] > 0) study.SetSingularValues(p, job.singularValues[static_cast<size_t>(p)]);
    }
    // Only the state of the last pass is kept. With 0 iterations it stays kNone.
    for (int k = 0; k < job.iterations; ++k) result.state = study.Correct().state;
    if (result.state == CorrectionState::kFailed) {
      result.error = "the correction failed: no closed orbit (the orbit is lost)";
      return result;
    }
    result.after = study.Statistics(OrbitStatisticsMode::kBpm);
  }
  result.kicks = study.Statistics(OrbitStatisticsMode::kCorrectors);
  // The decomposition keeps its values in the order of the columns; a report lists them from the
  // largest down, as the spectrum of the response matrix is read.
  for (size_t p = 0; p < 2; ++p) {
    // Sorting works on a copy, so the study's decomposition keeps its column order.
    result.singularValues[p] = study.Response().planes[p].svd.w;
    std::sort(result.singularValues[p].begin(), result.singularValues[p].end(), std::greater<>());
  }
  result.ok = true;
  return result;
}

}  // namespace zan
