// The tune matrix: the response of the two ring tunes to a relative change of all focusing
// (F, k > 0) and all defocusing (D, k < 0) quadrupoles, measured by symmetric differences of
// optics runs, and its inverse, which sets the tunes to asked values by scaling the families.
#pragma once

#include <array>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "optics/solution/optics_run.h"

namespace zan {

inline constexpr int kMaxTuneFamilyQuadrupoles = 100;
// Set repeats the linear step until both tunes are this close to the asked ones (one step
// leaves about 1e-4 for a change of a few hundredths), at most this many times.
inline constexpr double kTuneMatrixTolerance = 1e-9;
inline constexpr int kTuneMatrixSteps = 10;
inline constexpr const char* kTuneMatrixNoSolution = "TuneMatrix: no periodic solution";

using TuneResponseMatrix = std::array<std::array<double, 2>, 2>;

// The measured matrix with what it was measured from; also read by the snapshot export of the
// magnet currents. `valid` is cleared whenever the optics window opens.
struct TuneMatrixResult {
  TuneResponseMatrix response{};  // [[dQx/dF, dQx/dD], [dQy/dF, dQy/dD]]
  TuneResponseMatrix inverse{};
  double qx0 = 0.0, qy0 = 0.0;
  bool valid = false;
};

class TuneMatrix {
 public:
  // Takes the families and their strengths from the working elements and the tunes of the
  // table's current run, then measures the response with relative steps of +-epsilon, each
  // the mean of the two one-sided differences. The strengths are restored and the optics
  // rerun afterwards. The result is not valid when a family is empty or the matrix singular.
  const TuneMatrixResult& Measure(OpticsSession& session, LatticeModel& model, double epsilon);

  // Scales F and D for the tunes (qx, qy): dF = R^-1 row 0 . dQ, dD = R^-1 row 1 . dQ,
  // k = (1 + dF) k0 and (1 + dD) k0, then runs the optics; the step is repeated on the tune
  // difference left, with the same matrix. Without a periodic solution logs
  // "TuneMatrix: no periodic solution", restores the strengths, reruns and returns false.
  bool Set(OpticsSession& session, LatticeModel& model, double qx, double qy, MessageLog& log);

  // The strengths of the measurement back, and the optics rerun.
  void Reset(OpticsSession& session, LatticeModel& model);

  const TuneMatrixResult& Result() const { return result_; }
  int FocusingCount() const { return static_cast<int>(focusing_.size()); }
  int DefocusingCount() const { return static_cast<int>(defocusing_.size()); }

 private:
  struct Family {
    int element = 0;
    double k0 = 0.0;
  };
  void Scale(LatticeModel& model, const std::vector<Family>& family, double factor) const;
  void Restore(LatticeModel& model) const;

  std::vector<Family> focusing_;
  std::vector<Family> defocusing_;
  TuneMatrixResult result_;
};

// The tunes of the current run (summary 0).
std::array<double, 2> CurrentTunes(const OpticsTable& table);

}  // namespace zan
