/*
 * Keeps one lattice's orbit in step with its errors, kicks and momentum, and corrects it step by
 * step. The setters write into the borrowed model or the session and then call Run(), which
 * refreshes the table that Orbit(), Statistics() and Correct() read. A new start only marks the
 * response matrix invalid; EnsureResponse() rebuilds it when next needed. Code that changes the
 * model directly has to call Run() itself before reading the orbit.
 */
#include "studies/orbit/orbit_study.h"

#include <cmath>

namespace zan {

OrbitStudy::OrbitStudy(LatticeModel& model, OrbitMode mode)
    : model_(model), mode_(mode), devices_(CollectOrbitDevices(model, mode)) {
  AllocateOpticsTable(session_.table, model_);
}

bool OrbitStudy::SelectStart(int choice) {
  // Cleared before the choice is checked, so a refused choice also drops the matrix, while the
  // start position stays as it was.
  response_.valid = false;
  session_.options.periodicMode = session_.options.symmetricMode = false;
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  const int p = zan::SelectStart(session_.options, model_, choice);
  if (p < 0) return false;
  session_.startPosition = p;
  return true;
}

void OrbitStudy::StartChosen(int position) {
  response_.valid = false;
  session_.startPosition = position;
}

OrbitRunReport OrbitStudy::Run() {
  lastRun_ = OrbitRun(session_, model_, session_.startPosition);
  return lastRun_;
}

bool OrbitStudy::OrbitFailed() const { return lastRun_.closedOrbitFailed || session_.state.lostOrbit; }

void OrbitStudy::SetMomentum(double dpp) {
  // An exact comparison: setting the value already in the model costs no run.
  if (dpp == model_.glob.initialOptics.dpp) return;
  model_.glob.initialOptics.dpp = dpp;
  Run();
}

void OrbitStudy::SetMisalignments(const MisalignmentInputs& inputs) {
  lastInputs_ = inputs;
  GenerateMisalignments(model_, inputs);
  Run();
}

void OrbitStudy::SetErrors(const MisalignmentInputs& inputs, const StrengthErrorInputs& strength) {
  lastInputs_ = inputs;
  // One generator serves both calls, so the seed fixes the whole set of errors. Swapping the calls
  // would give other errors for the same seed.
  UniformRandom random(static_cast<std::uint64_t>(inputs.seed));
  GenerateMisalignments(model_, inputs, random);
  // The erring copies are appended to latticeElements, so the element indices held in devices_
  // keep their meaning.
  ApplyStrengthErrors(model_, strength, inputs.cut, random);
  Run();
}

ResponseStatus OrbitStudy::EnsureResponse() {
  if (response_.valid) return ResponseStatus::kOk;
  const ResponseStatus status = BuildOrbitResponse(session_, model_, devices_, response_);
  if (status == ResponseStatus::kNotPeriodic) response_.valid = false;
  return status;
}

void OrbitStudy::SetSingularValues(int plane, int p) {
  if (plane < 0 || plane > 1 || !response_.valid) return;
  KeepSingularValues(response_.planes[static_cast<size_t>(plane)], p);
}

CorrectionOutcome OrbitStudy::Correct(const std::function<void(int, const OrbitStatistics&)>& step) {
  CorrectionOutcome outcome;
  if (!response_.valid) {
    outcome.response = EnsureResponse();
    // The outcome leaves with 0 steps and state kNone, and no kick has been touched.
    if (outcome.response == ResponseStatus::kNotPeriodic) return outcome;
  }
  Run();
  state_ = CorrectionState::kNone;
  lastTotalRms_ = Statistics(OrbitStatisticsMode::kBpm).TotalRms();
  while (state_ == CorrectionState::kNone) {
    ++outcome.steps;
    // Both planes are solved from the same orbit; the new kicks take effect together in the one
    // Run() after this loop.
    for (int plane = 0; plane < 2; ++plane) {
      const OrbitResponsePlane& r = response_.planes[static_cast<size_t>(plane)];
      if (r.cols == 0) continue;
      std::vector<double> deviation;
      for (const int i : devices_.usedBpms) {
        const OrbitBpm& b = devices_.bpms[static_cast<size_t>(i)];
        const OpticsRow& row = Orbit()[static_cast<size_t>(b.position)];
        deviation.push_back(plane == 0 ? row[kRowOrbitX] - b.refX : row[kRowOrbitY] - b.refY);
      }
      const std::vector<double> change = SolveKicks(r, deviation);
      const std::vector<int>& used = devices_.Used(plane);
      for (size_t k = 0; k < change.size() && k < used.size(); ++k) {
        const int e = devices_.correctors[static_cast<size_t>(used[k])].element;
        // The solved kicks stand for the measured deviation, so they are subtracted to cancel it.
        model_.latticeElements[static_cast<size_t>(e)].corrector.kick -= change[k];
      }
    }
    Run();
    const OrbitStatistics stats = Statistics(OrbitStatisticsMode::kBpm);
    const double total = stats.TotalRms();
    // Tested first because a NaN compares false in the tests below and would keep the loop going.
    if (OrbitFailed() || !std::isfinite(total)) {
      state_ = CorrectionState::kFailed;
    } else if (std::abs(total - lastTotalRms_) < kCorrectionTolerance) {
      // The loop has settled when the rms hardly changes. Going from 2e-10 to 1e-10 m ends as
      // kZeroed; staying at 5e-5 m ends as kMinimized.
      state_ = total < kCorrectionTolerance ? CorrectionState::kZeroed : CorrectionState::kMinimized;
    } else if (outcome.steps > kMaxCorrectionSteps) {
      state_ = CorrectionState::kTooManyIterations;
    }
    lastTotalRms_ = total;
    if (step) step(outcome.steps, stats);
  }
  outcome.state = state_;
  return outcome;
}

void OrbitStudy::ZeroCorrectors() {
  for (const OrbitCorrector& c : devices_.correctors) {
    model_.latticeElements[static_cast<size_t>(c.element)].corrector.kick = 0.0;
  }
  Run();
}

void OrbitStudy::ZeroReferences() {
  // No new run is needed: references are subtracted from the orbit afterwards and do not shape it.
  for (OrbitBpm& b : devices_.bpms) b.refX = b.refY = 0.0;
}

void OrbitStudy::SetKickers(bool on) {
  session_.state.kickerOn = on;
  Run();
}

OrbitStatistics OrbitStudy::Statistics(OrbitStatisticsMode mode) const {
  return ComputeOrbitStatistics(mode, model_, devices_, Orbit());
}

void OrbitStudy::Close() {
  MisalignmentInputs zero;
  // Only the seed is carried over. lastInputs_ itself is left alone, so LastMisalignments() still
  // returns the user's values after closing.
  zero.seed = lastInputs_.seed;
  GenerateMisalignments(model_, zero);
  model_.glob.initialOptics.dpp = 0.0;
}

}  // namespace zan
