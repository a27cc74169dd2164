// Many particles through the same kick records: the batch form of TrackOneTurn. Coordinates are
// held as a structure of arrays so that each record's step runs as one loop across particles,
// which the compiler vectorises; every particle sees exactly the arithmetic of TrackOneTurn, so
// the results equal the one-particle path bit for bit. Lost particles leave the batch at the
// record where they are lost. Blocks of particles run on threads through ParallelFor.
#pragma once

#include <vector>

#include "numerics/matrix5.h"
#include "numerics/parallel_for.h"
#include "tracking/core/track_steps.h"

namespace zan {

struct ParticleBatch {
  std::vector<double> x, xp, y, yp, dpp;  // [m, rad, m, rad, fraction]
  // Per particle: the turn (from 1) in which it was lost, 0 while it survives; and the turns
  // it completed (fewer than asked when the run was stopped or the particle lost).
  std::vector<int> turnLost;
  std::vector<int> turnsDone;

  int Size() const { return static_cast<int>(x.size()); }
  void Add(const Vector5& particle);
  Vector5 Particle(int i) const;
};

// Particles per block: a block's coordinates stay in the first-level cache for a whole turn.
inline constexpr int kBatchBlock = 256;

// Tracks every particle of the batch for `turns` turns (or until lost). The stop flag of the
// options is tested once per turn in every block; progress counts finished blocks. Returns
// whether every block ran to the end.
bool TrackBatch(const TrackSteps& steps, ParticleBatch& batch, int turns,
                const ParallelOptions& options = {});

}  // namespace zan
