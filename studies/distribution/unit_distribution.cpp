/*
 * Runs independent units and passes their text results to a sink. RunBatch reduces a batch of
 * inputs to plain unit numbers and leaves the work to the virtual Run, so a back end only has to
 * supply Run. The thread version computes units in parallel but delivers their results one by one.
 */
#include "studies/distribution/unit_distribution.h"

#include <mutex>
#include <numeric>

#include "numerics/parallel_for.h"

namespace zan {

int UnitDistributor::RunBatch(const std::vector<std::string>& inputs, const UnitInputCompute& compute,
                              const UnitResultSink& sink, const UnitRunOptions& options) {
  std::vector<int> units(inputs.size());
  std::iota(units.begin(), units.end(), 0);
  // The lambda holds `inputs` and `compute` by reference, so Run must not return while a unit is
  // still computing.
  return Run(
      units, [&](int unit, const std::atomic<bool>* stop) { return compute(inputs[static_cast<size_t>(unit)], stop); },
      sink, options);
}

int ThreadDistributor::Run(const std::vector<int>& units, const UnitCompute& compute, const UnitResultSink& sink,
                           const UnitRunOptions& options) {
  std::mutex sinkMutex;
  int delivered = 0;
  ParallelOptions parallel;
  parallel.threads = threads_;
  parallel.stop = options.stop;
  ParallelFor(static_cast<int>(units.size()), parallel, [&](int i) {
    // Computed outside the lock, so that workers wait for each other only while delivering.
    const std::optional<std::string> result = compute(units[static_cast<size_t>(i)], options.stop);
    if (!result) return;
    // One lock covers sink, count and progress, so neither callback needs locking of its own
    // against the other workers, and the reported count rises by one each time.
    const std::lock_guard<std::mutex> lock(sinkMutex);
    sink(units[static_cast<size_t>(i)], *result);
    ++delivered;
    if (options.progress) options.progress(delivered, static_cast<int>(units.size()));
  });
  return delivered;
}

std::string ThreadDistributor::Placement() const {
  const int n = ThreadCount(threads_, 1 << 20);
  return std::to_string(n) + (n == 1 ? " thread" : " threads");
}

}  // namespace zan
