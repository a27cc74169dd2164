/*
 * Turns dynamic-aperture settings into a test grid and tracks one particle from each cell. The
 * settings fix the momentum and apertures of setup_, UpdateAcceptance derives the linear
 * acceptance, and the axes scale the grid from it. Run cuts the visiting order into batches of one
 * momentum, builds all kicks, then tracks the batches in parallel and marks the grid. Its workers
 * read settings_ without a lock, so SetSettings must not run meanwhile.
 */
#include "tracking/aperture/da_study.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "numerics/parallel_for.h"
#include "tracking/core/batch_tracking.h"

namespace zan {
namespace {

constexpr double kRangeMargin = 1.2;  // plot ranges: 1.2 times the linear acceptance

// Display-unit factors: mm per m and % per unit of dp/p.
constexpr double kMm = 1000.0;
constexpr double kPercent = 100.0;

// dp/p of the particle of a cell.
double CellMomentum(const DaSettings& settings, const DaTestPoint& point) {
  switch (settings.plane) {
    case DaPlane::kXDpp:
      return point.v / kPercent;
    case DaPlane::kDppY:
      return point.h / kPercent;
    case DaPlane::kXY:
      break;
  }
  return settings.dppOffset;
}

// A run's cells split into batches of consecutive visiting steps at one momentum.
struct CellBatch {
  int group = 0;  // index of the momentum group
  int first = 0;  // first visiting step
  int count = 0;
};

}  // namespace

Vector5 DaStartVector(const DaSettings& settings, const DaTestPoint& point,
                      const TrackPointValues& optics) {
  Vector5 p{{0.0, 0.0, 0.0, 0.0, CellMomentum(settings, point)}};
  if (settings.plane != DaPlane::kDppY) p[0] = point.h / kMm;
  if (settings.plane == DaPlane::kXY) p[2] = point.v / kMm;
  if (settings.plane == DaPlane::kDppY) p[2] = point.v / kMm;
  const double d = p[4];
  // At its largest displacement x a betatron ellipse has the slope -alpha x / beta, here taken
  // about the dispersion orbit. With d = 0, x = 2 mm, alpha = 1 and beta = 10 m the angle is -0.2
  // mrad.
  p[1] = (optics.dx * d - p[0]) * optics.alphax / optics.betax + optics.dxp * d;
  p[3] = (optics.dy * d - p[2]) * optics.alphay / optics.betay + optics.dyp * d;
  return p;
}

DaStudy::DaStudy(const LatticeModel& model, const DaSettings& settings)
    : setup_(model), settings_(settings) {
  UpdateAcceptance(true);
}

// The momentum planes keep the set-up at dp/p = 0, since each cell there brings its own momentum.
double DaStudy::TrackMomentum() const {
  return settings_.plane == DaPlane::kXY ? settings_.dppOffset : 0.0;
}

bool DaStudy::SetSettings(const DaSettings& settings) {
  const DaSettings old = settings_;
  settings_ = settings;
  // Needs settings_ already replaced, since TrackMomentum() reads it; the comparison is with the
  // momentum the set-up holds.
  const bool momentum = old.plane != settings.plane || TrackMomentum() != setup_.Dpp();
  const bool apertures = old.elementApertures != settings.elementApertures ||
                         old.aperxMm != settings.aperxMm || old.aperyMm != settings.aperyMm;
  const bool range = settings.plane != DaPlane::kXY && (momentum || old.dppRange != settings.dppRange);
  if (momentum || apertures || range) return UpdateAcceptance(momentum || apertures);
  return !failed_;
}

bool DaStudy::UpdateAcceptance(bool momentumChanged) {
  const DaSettings& s = settings_;
  if (momentumChanged) {
    // The apertures go in through the same call, so an aperture change also needs it; a new
    // dppRange alone only repeats the scan.
    failed_ = setup_.SetTrackMomentum(TrackMomentum(), s.elementApertures, 0.0, s.aperxMm, s.aperyMm).failed;
  }
  // Only the current plane's result is refreshed; the other keeps its former contents.
  if (s.plane == DaPlane::kXY) {
    curve_ = LinearAcceptanceCurve(setup_, s.elementApertures, s.aperxMm, s.aperyMm);
  } else {
    scan_ = MomentumAcceptanceScan(setup_.Model(), kMomentumAcceptanceSamples, s.elementApertures,
                                   s.dppRange, s.aperxMm, s.aperyMm);
  }
  return !failed_;
}

int DaStudy::CellsH() const {
  return CellCount(settings_.plane == DaPlane::kDppY ? settings_.exponentP : settings_.exponentX);
}

int DaStudy::CellsV() const {
  return CellCount(settings_.plane == DaPlane::kXDpp ? settings_.exponentP : settings_.exponentY);
}

DaAxis DaStudy::HorizontalAxis() const {
  if (settings_.plane == DaPlane::kDppY) {
    return {-kPercent * settings_.dppRange, kPercent * settings_.dppRange, CellsH()};
  }
  const TrackPointValues& t = setup_.TrackPoint();
  // An empty curve gives an axis of no extent. With a = 10 mm and the closed orbit at 1 mm the
  // range is -11 to 13 mm.
  const double a = settings_.plane == DaPlane::kXY
                       ? (curve_.empty() ? 0.0 : curve_.front().x)
                       : kMm * std::sqrt(setup_.Acceptance().ax * t.betax);
  const double xco = ClosedOrbitXmm();
  return {xco - kRangeMargin * a, xco + kRangeMargin * a, CellsH()};
}

DaAxis DaStudy::VerticalAxis() const {
  if (settings_.plane == DaPlane::kXDpp) {
    return {-kPercent * settings_.dppRange, kPercent * settings_.dppRange, CellsV()};
  }
  const TrackPointValues& t = setup_.TrackPoint();
  const double b = settings_.plane == DaPlane::kXY
                       ? (curve_.empty() ? 0.0 : curve_.back().y)
                       : kMm * std::sqrt(setup_.Acceptance().ay * t.betay);
  return {0.0, kRangeMargin * b, CellsV()};
}

DaGrid DaStudy::DefaultGrid() const { return RangeGrid(settings_.plane, HorizontalAxis(), VerticalAxis()); }

bool DaStudy::Run(DaGrid& grid, const DaRunOptions& options) const {
  std::vector<double> groupMomentum;
  std::vector<CellBatch> batches;
  for (size_t k = 0; k < grid.order.size(); ++k) {
    const DaVisitStep& step = grid.order[k];
    // The empty test opens a group even if the first step lacks its flag, so batches.back() below
    // exists.
    const bool newGroup = step.recomputeOrbit || groupMomentum.empty();
    if (newGroup) {
      groupMomentum.push_back(CellMomentum(settings_, grid.points[static_cast<size_t>(step.point)]));
    }
    // A batch is tracked with one set of kicks, so it must not cross a momentum change. A group of
    // 70 cells gives batches of 32, 32 and 6.
    if (newGroup || batches.back().count == kDaCellsPerBatch) {
      batches.push_back({static_cast<int>(groupMomentum.size()) - 1, static_cast<int>(k), 0});
    }
    ++batches.back().count;
  }
  std::vector<MomentumKicks> kicks(groupMomentum.size());
  // Takes no stop flag, because the tracking below needs the kicks of every group. Each task
  // writes its own slot.
  ParallelFor(static_cast<int>(kicks.size()), ParallelOptions{options.threads, nullptr, {}}, [&](int g) {
    kicks[static_cast<size_t>(g)] = setup_.KicksAtMomentum(groupMomentum[static_cast<size_t>(g)]);
  });

  const int turns = settings_.turns < 1 ? std::numeric_limits<int>::max() : settings_.turns;
  const int total = static_cast<int>(grid.points.size());
  std::mutex mutex;
  int done = 0;
  ParallelFor(static_cast<int>(batches.size()), ParallelOptions{options.threads, options.stop, {}}, [&](int b) {
    const CellBatch& batch = batches[static_cast<size_t>(b)];
    const MomentumKicks& k = kicks[static_cast<size_t>(batch.group)];
    ParticleBatch particles;
    for (int i = 0; i < batch.count; ++i) {
      const int point = grid.order[static_cast<size_t>(batch.first + i)].point;
      particles.Add(DaStartVector(settings_, grid.points[static_cast<size_t>(point)], k.trackPoint));
    }
    TrackBatch(k.steps, particles, turns, ParallelOptions{1, options.stop, {}});
    std::vector<DaCellResult> cells;
    for (int i = 0; i < batch.count; ++i) {
      const size_t n = static_cast<size_t>(i);
      const bool lost = particles.turnLost[n] != 0;
      // A survivor short of its turns was stopped, so its cell stays undone; a particle lost
      // before the stop still counts.
      if (!lost && particles.turnsDone[n] < turns) continue;
      const int point = grid.order[static_cast<size_t>(batch.first + i)].point;
      DaTestPoint& p = grid.points[static_cast<size_t>(point)];
      p.done = true;
      p.lost = lost;
      cells.push_back({point, lost, lost ? particles.turnLost[n] : particles.turnsDone[n]});
    }
    // Guards the count and keeps callbacks to one at a time, so a slow callback holds up other
    // workers. The grid writes above need no lock while the order lists each cell once.
    const std::lock_guard<std::mutex> lock(mutex);
    done += static_cast<int>(cells.size());
    if (options.cellsDone && !cells.empty()) options.cellsDone(cells, done, total);
  });
  return done == total;
}

}  // namespace zan
