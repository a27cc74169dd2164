// The orbit response matrix of the used monitors to the used correctors of each plane, from
// the linear optics, and its singular value decomposition with a truncated copy of the
// singular values for the correction.
//
// Closed orbit (periodic): R_ij = sqrt(b_i b_j) cos(|mu_i - mu_j| - pi Q) / (2 sin(pi Q)),
// single pass: R_ij = sqrt(b_i b_j) sin(mu_i - mu_j) for a monitor at or after the corrector,
// else 0 (orbit per unit kick, m/rad).
#pragma once

#include <array>
#include <vector>

#include "core/model/lattice_model.h"
#include "numerics/svd.h"
#include "optics/solution/optics_run.h"
#include "studies/orbit/orbit_devices.h"

namespace zan {

struct OrbitResponsePlane {
  int rows = 0, cols = 0;        // used monitors, used correctors of the plane
  std::vector<double> matrix;    // rows x cols, row-major
  SvdDecomposition svd;
  std::vector<double> kept;      // the singular values used; all but the first `used` are 0
  int used = 0;                  // number of singular values kept
};

struct OrbitResponse {
  bool valid = false;
  bool periodic = false;        // closed-orbit form (else single pass)
  std::array<double, 2> tune{};  // of the lattice (one pass), each plane
  std::array<OrbitResponsePlane, 2> planes;
};

enum class ResponseStatus { kOk, kNotPeriodic, kNoDevices };

// Builds the response from the optics of the session's lattice: in periodic or symmetric mode
// the periodic solution first (kNotPeriodic when it does not exist). Fills the monitors' and
// correctors' beta and phase. All singular values are kept. kNoDevices when a plane has no
// used monitor or corrector (that plane stays empty, the other one is built).
ResponseStatus BuildOrbitResponse(OpticsSession& session, LatticeModel& model, OrbitDevices& devices,
                                  OrbitResponse& response);

// Singular values below this fraction of the largest are rounding noise of a matrix without full
// rank (two monitors or two correctors at the same place): dividing by them would give kicks
// that lose the orbit, so they are never used.
inline constexpr double kSingularValueFloor = 1e-10;

// Keeps the first p singular values of the plane (in the order of the decomposition), p
// clamped to 1 ... n; the rest of the truncated copy is 0, and so are values below the floor.
void KeepSingularValues(OrbitResponsePlane& plane, int p);

// The kick change that removes the deviation d (one entry per used monitor) in the least-
// squares sense with the kept singular values.
std::vector<double> SolveKicks(const OrbitResponsePlane& plane, const std::vector<double>& deviation);

}  // namespace zan
