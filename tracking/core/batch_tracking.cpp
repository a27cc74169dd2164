#include "tracking/core/batch_tracking.h"

#include <algorithm>
#include <atomic>

#include "tracking/core/thin_kick.h"

namespace zan {

void ParticleBatch::Add(const Vector5& particle) {
  x.push_back(particle[0]);
  xp.push_back(particle[1]);
  y.push_back(particle[2]);
  yp.push_back(particle[3]);
  dpp.push_back(particle[4]);
  turnLost.push_back(0);
  turnsDone.push_back(0);
}

Vector5 ParticleBatch::Particle(int i) const {
  const size_t k = static_cast<size_t>(i);
  return Vector5{{x[k], xp[k], y[k], yp[k], dpp[k]}};
}

namespace {

// The coordinates of one block of particles, and which batch particle each slot holds.
struct Block {
  alignas(64) double x[kBatchBlock];
  alignas(64) double xp[kBatchBlock];
  alignas(64) double y[kBatchBlock];
  alignas(64) double yp[kBatchBlock];
  alignas(64) double d[kBatchBlock];
  alignas(64) double outside[kBatchBlock];  // per particle: 1 when outside the last aperture
  int index[kBatchBlock];
  int n = 0;
};

// The template argument of the step of a multipole of any other order.
constexpr int kAnyOrder = -1000;

// One record on every particle of the block: linear step, its offset (Offset), kick of type
// Type (kAnyOrder: the order read from the step, one particle at a time) or its change of
// frame, loss test. Returns whether any particle ended outside the aperture. The loop keeps no
// reduction (which would stop its vectorisation): it stores one flag per particle, which a
// short second loop reads.
template <int Type, bool Offset>
bool Step(const TrackStep& s, const TrackSteps& steps, Block& b) {
  double* __restrict x = b.x;
  double* __restrict xp = b.xp;
  double* __restrict y = b.y;
  double* __restrict yp = b.yp;
  const double* __restrict d = b.d;
  const int n = b.n;
  double* __restrict outside = b.outside;
  // Local copies, which the particle stores cannot alias.
  [[maybe_unused]] FrameChange f;
  if constexpr (Type == kKickFrame) f = steps.frames[static_cast<size_t>(s.extra)];
  [[maybe_unused]] StepOffset o{};
  if constexpr (Offset) o = steps.offsets[static_cast<size_t>(s.extra)];
  for (int i = 0; i < n; ++i) {
    double xi = x[i], xpi = xp[i], yi = y[i], ypi = yp[i];
    LinearStep(s, xi, xpi, yi, ypi, d[i]);
    if constexpr (Offset) AddOffset(o, xi, xpi, yi, ypi);
    if constexpr (Type == kKickCorrector) {
      CorrectorKick(s.k, xpi);
    } else if constexpr (Type == kKickSextupole) {
      SextupoleKick(s.k, xi, yi, xpi, ypi);
    } else if constexpr (Type == 4) {
      OctupoleKick(s.k, xi, yi, xpi, ypi);
    } else if constexpr (Type == 5) {
      DecapoleKick(s.k, xi, yi, xpi, ypi);
    } else if constexpr (Type == kKickVCorrector) {
      CorrectorKick(s.k, ypi);
    } else if constexpr (Type == kKickFrame) {
      ChangeFrame(f, xi, xpi, yi, ypi);
    } else if constexpr (Type == kAnyOrder) {
      MultipoleKick(s.type, s.k, xi, yi, xpi, ypi);
    }
    x[i] = xi;
    xp[i] = xpi;
    y[i] = yi;
    yp[i] = ypi;
    outside[i] = Outside(s, xi, yi) ? 1.0 : 0.0;
  }
  // Two sums of 0 and 1 (exact in any order), which run as one two-wide vector.
  double even = 0.0, odd = 0.0;
  int i = 0;
  for (; i + 1 < n; i += 2) {
    even += outside[i];
    odd += outside[i + 1];
  }
  if (i < n) even += outside[i];
  return even + odd != 0.0;
}

template <bool Offset>
bool StepOfType(const TrackSteps& steps, const TrackStep& s, Block& b) {
  switch (s.type) {
    case kKickNone:
      return Step<kKickNone, Offset>(s, steps, b);
    case kKickCorrector:
      return Step<kKickCorrector, Offset>(s, steps, b);
    case kKickSextupole:
      return Step<kKickSextupole, Offset>(s, steps, b);
    case 4:
      return Step<4, Offset>(s, steps, b);
    case 5:
      return Step<5, Offset>(s, steps, b);
    case kKickVCorrector:
      return Step<kKickVCorrector, Offset>(s, steps, b);
    case kKickFrame:
      return Step<kKickFrame, false>(s, steps, b);
    default:
      return Step<kAnyOrder, Offset>(s, steps, b);
  }
}

bool StepAny(const TrackSteps& steps, const TrackStep& s, Block& b) {
  return s.extra >= 0 && s.type != kKickFrame ? StepOfType<true>(steps, s, b) : StepOfType<false>(steps, s, b);
}

void Store(ParticleBatch& batch, const Block& b, int slot) {
  const size_t k = static_cast<size_t>(b.index[slot]);
  batch.x[k] = b.x[slot];
  batch.xp[k] = b.xp[slot];
  batch.y[k] = b.y[slot];
  batch.yp[k] = b.yp[slot];
}

// Stores the particles outside the record's aperture as lost in the `turn`-th turn of this run
// and moves the last particle of the block into each freed slot.
void RemoveLost(const TrackStep& s, Block& b, ParticleBatch& batch, int turn) {
  int i = 0;
  while (i < b.n) {
    if (!Outside(s, b.x[i], b.y[i])) {
      ++i;
      continue;
    }
    Store(batch, b, i);
    const size_t k = static_cast<size_t>(b.index[i]);
    batch.turnLost[k] = batch.turnsDone[k] + turn;
    batch.turnsDone[k] = batch.turnLost[k] - 1;
    const int last = --b.n;
    b.x[i] = b.x[last];
    b.xp[i] = b.xp[last];
    b.y[i] = b.y[last];
    b.yp[i] = b.yp[last];
    b.d[i] = b.d[last];
    b.index[i] = b.index[last];
  }
}

// Tracks the still surviving particles first .. first + count - 1 of the batch; true unless stopped.
bool TrackBlock(const TrackSteps& steps, ParticleBatch& batch, int first, int count, int turns,
                const std::atomic<bool>* stop) {
  Block b;
  for (int i = first; i < first + count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (batch.turnLost[k] != 0) continue;
    const int slot = b.n++;
    b.x[slot] = batch.x[k];
    b.xp[slot] = batch.xp[k];
    b.y[slot] = batch.y[k];
    b.yp[slot] = batch.yp[k];
    b.d[slot] = batch.dpp[k];
    b.index[slot] = i;
  }
  int done = 0;
  bool stopped = false;
  for (int turn = 1; turn <= turns && b.n > 0; ++turn) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    for (int p = 0; p < steps.periods && b.n > 0; ++p) {
      for (const TrackStep& s : steps.steps) {
        if (StepAny(steps, s, b)) {
          RemoveLost(s, b, batch, turn);
          if (b.n == 0) break;
        }
      }
    }
    done = turn;
  }
  for (int i = 0; i < b.n; ++i) {
    Store(batch, b, i);
    batch.turnsDone[static_cast<size_t>(b.index[i])] += done;
  }
  return !stopped;
}

}  // namespace

bool TrackBatch(const TrackSteps& steps, ParticleBatch& batch, int turns,
                const ParallelOptions& options) {
  const int blocks = (batch.Size() + kBatchBlock - 1) / kBatchBlock;
  std::atomic<bool> complete{true};
  const int finished = ParallelFor(blocks, options, [&](int block) {
    const int first = block * kBatchBlock;
    const int count = std::min(kBatchBlock, batch.Size() - first);
    if (!TrackBlock(steps, batch, first, count, turns, options.stop)) complete = false;
  });
  return finished == blocks && complete.load();
}

}  // namespace zan
