// The one helper that spreads independent items (particles, momenta, grid cells) over
// threads: a parallel for with a stop flag and a progress callback. Items are handed out one
// at a time in index order; an item's result must depend only on the item, so that the outcome
// is the same for any thread count.
#pragma once

#include <atomic>
#include <functional>

namespace zan {

struct ParallelOptions {
  int threads = 0;  // 0 or less: all cores of the machine
  // Set by another thread to end the run: no new item starts once it is set. The items
  // themselves may test it too (once per turn, say) and return early.
  const std::atomic<bool>* stop = nullptr;
  // Items done and the total, called after each finished item, one call at a time (from the
  // worker threads; a GUI forwards it by a queued signal).
  std::function<void(int done, int total)> progress;
};

// Number of threads `threads` asks for: all cores for 0 or less, and never more than `count`.
int ThreadCount(int threads, int count);

// Calls body(i) for i = 0 .. count - 1 on up to options.threads threads (the calling thread is
// one of them). Returns the number of items that ran to the end (count unless stopped).
int ParallelFor(int count, const ParallelOptions& options, const std::function<void(int)>& body);

}  // namespace zan
