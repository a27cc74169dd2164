// The orbit study of one lattice: misalignments, the closed orbit (or single-pass trajectory)
// with monitors, correctors and kickers, and its iterated correction by the truncated SVD of
// the response matrix. The orbit window and `zan orbit` drive the same object; misalignments
// and corrector kicks live in the lattice model it borrows.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_run.h"
#include "studies/orbit/orbit_devices.h"
#include "studies/orbit/orbit_misalignment.h"
#include "studies/orbit/orbit_response.h"
#include "studies/orbit/orbit_statistics.h"
#include "studies/orbit/strength_errors.h"

namespace zan {

enum class CorrectionState { kNone = 0, kZeroed = 1, kMinimized = 2, kTooManyIterations = 3, kFailed = 4 };

inline constexpr int kMaxCorrectionSteps = 30;
inline constexpr double kCorrectionTolerance = 1e-9;  // change of the total rms [m]

struct CorrectionOutcome {
  CorrectionState state = CorrectionState::kNone;
  ResponseStatus response = ResponseStatus::kOk;  // kNotPeriodic: nothing was corrected
  int steps = 0;
};

class OrbitStudy {
 public:
  OrbitStudy(LatticeModel& model, OrbitMode mode);

  LatticeModel& Model() { return model_; }
  const LatticeModel& Model() const { return model_; }
  OpticsSession& Session() { return session_; }
  const OpticsSession& Session() const { return session_; }
  OrbitDevices& Devices() { return devices_; }
  const OrbitDevices& Devices() const { return devices_; }
  const OrbitResponse& Response() const { return response_; }
  OrbitMode Mode() const { return mode_; }

  // Start choice of the optics (kStartPeriodic, kStartInitial, ...): clears the response.
  // Returns false for a choice that does not exist.
  bool SelectStart(int choice);
  // The start-point dialog stored a choice in Session().options: runs start at this position.
  void StartChosen(int position);
  // The orbit from the chosen start with the current errors and kicks.
  OrbitRunReport Run();
  const OrbitRunReport& LastRun() const { return lastRun_; }
  // The orbit was lost or the closed orbit not found in the last run.
  bool OrbitFailed() const;
  const std::vector<OpticsRow>& Orbit() const { return session_.table.columns[0]; }

  // Momentum deviation of the start orbit (a fraction); reruns the orbit when it changes.
  void SetMomentum(double dpp);

  // New misalignments from the inputs, then the orbit.
  void SetMisalignments(const MisalignmentInputs& inputs);
  // New misalignments and, drawn after them from the same generator, strength errors (on a
  // model without earlier strength errors), then the orbit.
  void SetErrors(const MisalignmentInputs& inputs, const StrengthErrorInputs& strength);
  const MisalignmentInputs& LastMisalignments() const { return lastInputs_; }

  // Builds the response matrix when it is not valid.
  ResponseStatus EnsureResponse();
  // Keeps the first p singular values of a plane.
  void SetSingularValues(int plane, int p);

  // The iterated correction; `step` (may be empty) is called after every step.
  CorrectionOutcome Correct(const std::function<void(int, const OrbitStatistics&)>& step = {});
  CorrectionState State() const { return state_; }

  void ZeroCorrectors();  // all corrector kicks 0, then the orbit
  void ZeroReferences();  // all monitor references 0

  void SetKickers(bool on);  // pulsed kickers, then the orbit
  bool KickersOn() const { return session_.state.kickerOn; }

  OrbitStatistics Statistics(OrbitStatisticsMode mode) const;

  // What closing the window does: errors regenerated with zero rms, start dp/p 0.
  void Close();

 private:
  LatticeModel& model_;
  OrbitMode mode_;
  OpticsSession session_;
  OrbitDevices devices_;
  OrbitResponse response_;
  OrbitRunReport lastRun_;
  MisalignmentInputs lastInputs_;
  CorrectionState state_ = CorrectionState::kNone;
  double lastTotalRms_ = 0.0;
};

}  // namespace zan
