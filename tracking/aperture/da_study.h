// The dynamic aperture study: the tracking set-up with the apertures and momentum of the chosen
// plane, the linear acceptance drawn with it, the test grid scaled from that acceptance, and
// the run that tracks one particle from every cell for a number of turns. The window, the
// command line and the Python module hold one each.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "core/model/lattice_model.h"
#include "tracking/aperture/da_acceptance.h"
#include "tracking/aperture/da_grid.h"
#include "tracking/core/tracking_setup.h"

namespace zan {

struct DaSettings {
  DaPlane plane = DaPlane::kXY;
  int turns = 100;           // below 1: until lost or stopped
  double dppRange = 0.03;    // half range of dp/p in the momentum planes (fraction)
  double dppOffset = 0.0;    // dp/p of every particle in the x-y plane (fraction)
  int exponentX = 5, exponentY = 4, exponentP = 3;  // cells per axis 2^e + 1
  bool elementApertures = true;
  double aperxMm = 30.0, aperyMm = 30.0;  // global elliptical apertures
};

// A cell finished by a run: its test point index, whether its particle was lost, and the turns
// it was tracked (the turn of loss for a lost one).
struct DaCellResult {
  int point = 0;
  bool lost = false;
  int turns = 0;
};

struct DaRunOptions {
  int threads = 0;  // 0: all cores
  const std::atomic<bool>* stop = nullptr;  // tested once per turn of every running particle
  // Cells finished by a group of particles, with the number of cells done and the total; one
  // call at a time, from the worker threads.
  std::function<void(const std::vector<DaCellResult>& cells, int done, int total)> cellsDone;
};

// Cells tracked together on one thread: a batch small enough that the cells finish in about
// the visiting order and large enough for the vectorised turn loop.
inline constexpr int kDaCellsPerBatch = 32;

class DaStudy {
 public:
  // Opens the tracking set-up on a copy of the model, whose initial values are the periodic
  // solution at dp/p = 0, and computes the acceptances of the settings' plane.
  DaStudy(const LatticeModel& model, const DaSettings& settings);

  const DaSettings& Settings() const { return settings_; }
  // New settings; the acceptances are recomputed when the plane, the apertures or the momentum
  // they depend on change. Returns false when there is no closed orbit or periodic solution at
  // the x-y plane's momentum offset (the acceptances are then those of dp/p = 0).
  bool SetSettings(const DaSettings& settings);

  int CellsH() const;
  int CellsV() const;
  // The plot ranges in display units (mm, %), the horizontal from x_co - 1.2 a to x_co + 1.2 a,
  // the vertical from 0 to 1.2 b, the momentum over +-dppRange, with the plane's cell counts.
  DaAxis HorizontalAxis() const;
  DaAxis VerticalAxis() const;
  // The grid of the plot ranges.
  DaGrid DefaultGrid() const;

  const TrackingSetup& Setup() const { return setup_; }
  double ClosedOrbitXmm() const { return 1000.0 * setup_.TrackPoint().orbit[0]; }
  const std::vector<AcceptanceCurvePoint>& Curve() const { return curve_; }
  const std::vector<LinearApertureSample>& MomentumScan() const { return scan_; }

  // Tracks every cell of the grid in visiting order (threads take batches of cells in that
  // order), marking each finished cell done and lost or not. Returns true when no stop was
  // requested, i.e. the result is valid. The result does not depend on the thread count.
  bool Run(DaGrid& grid, const DaRunOptions& options) const;

 private:
  bool UpdateAcceptance(bool momentumChanged);
  double TrackMomentum() const;

  TrackingSetup setup_;
  DaSettings settings_;
  bool failed_ = false;
  std::vector<AcceptanceCurvePoint> curve_;
  std::vector<LinearApertureSample> scan_;
};

// The start vector of a cell: x, y or dp/p from the cell's coordinates, all else 0 or the
// momentum offset, and the angles at the tip of the betatron ellipse about the linear
// dispersion orbit with the optics at the track point.
Vector5 DaStartVector(const DaSettings& settings, const DaTestPoint& point,
                      const TrackPointValues& optics);

}  // namespace zan
