// The shared parallel for: every item once, progress counted to the total one call at a time,
// the stop flag, and the thread count.
#include "numerics/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace zan {
namespace {

TEST(ParallelFor, RunsEveryItemOnceAndReportsProgress) {
  for (int threads : {1, 2, 0, 64}) {
    std::vector<std::atomic<int>> hits(1000);
    std::vector<int> reported;
    ParallelOptions options;
    options.threads = threads;
    options.progress = [&reported](int done, int total) {
      EXPECT_EQ(total, 1000);
      reported.push_back(done);  // calls are serialised: no lock needed here
    };
    EXPECT_EQ(ParallelFor(1000, options, [&hits](int i) { hits[static_cast<size_t>(i)]++; }), 1000);
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
    ASSERT_EQ(reported.size(), 1000u);
    std::vector<int> sorted = reported;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i + 1);
  }
  EXPECT_EQ(ParallelFor(0, {}, [](int) { FAIL(); }), 0);
}

TEST(ParallelFor, StopFlagEndsTheRun) {
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  ParallelOptions options;
  options.threads = 2;
  options.stop = &stop;
  const int done = ParallelFor(100000, options, [&](int i) {
    ran++;
    if (i == 10) stop = true;
  });
  EXPECT_EQ(done, ran.load());
  EXPECT_LT(done, 100000);
}

TEST(ParallelFor, ThreadCount) {
  EXPECT_EQ(ThreadCount(4, 2), 2);
  EXPECT_EQ(ThreadCount(1, 100), 1);
  EXPECT_GE(ThreadCount(0, 100), 1);
  EXPECT_EQ(ThreadCount(3, 0), 1);
}

}  // namespace
}  // namespace zan
