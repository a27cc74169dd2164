/*
 * Runs body on several threads that draw indexes from one shared counter until it is used up or
 * the stop flag is seen. The calling thread works too, so one thread means no helpers. The helpers
 * hold references to locals of ParallelFor and must be joined before it returns.
 */
#include "numerics/parallel_for.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace zan {

int ThreadCount(int threads, int count) {
  // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, std::min(threads, count));
}

int ParallelFor(int count, const ParallelOptions& options, const std::function<void(int)>& body) {
  if (count <= 0) return 0;
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex progressMutex;
  const auto stopped = [&options] {
    return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
  };
  const auto work = [&] {
    for (;;) {
      if (stopped()) return;
      const int i = next.fetch_add(1);
      if (i >= count) return;
      body(i);
      const int finished = done.fetch_add(1) + 1;
      if (options.progress) {
        const std::lock_guard<std::mutex> lock(progressMutex);
        options.progress(finished, count);
      }
    }
  };
  const int threads = ThreadCount(options.threads, count);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();
  return done.load();
}

}  // namespace zan
