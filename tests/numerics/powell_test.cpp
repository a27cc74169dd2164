#include "numerics/powell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "random_matrices.h"

namespace zan {
namespace {

// Rosenbrock's valley: minimum 0 at (1, 1), reached along a curved narrow valley.
double Rosenbrock(std::span<const double> x) {
  return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

// A coupled quadratic bowl f = f0 + sum_i a_i (x_i - c_i + (x_{i+1} - c_{i+1}) / 2)^2 with
// curvatures a_i spread over two decades and minimum value f0 = 1 at c.
struct Bowl {
  Bowl(int n, std::uint64_t seed) {
    UniformRandom random(seed);
    for (int i = 0; i < n; ++i) {
      centre.push_back(testing::Uniform(random, -1.0, 1.0));
      curvature.push_back(std::pow(10.0, testing::Uniform(random, 0.0, 2.0)));
    }
  }
  double operator()(std::span<const double> x) const {
    double f = kMinimum;
    const size_t n = centre.size();
    for (size_t i = 0; i < n; ++i) {
      double d = x[i] - centre[i];
      if (i + 1 < n) d += 0.5 * (x[i + 1] - centre[i + 1]);
      f += curvature[i] * d * d;
    }
    return f;
  }
  static constexpr double kMinimum = 1.0;
  std::vector<double> centre, curvature;
};

TEST(Powell, FindsTheMinimumOfRosenbrocksFunction) {
  std::vector<double> p = {-1.2, 1.0};
  PowellControl control;
  control.step = 0.1;
  const PowellSummary summary = Powell(p, Rosenbrock, 1e-8, control);
  EXPECT_EQ(summary.end, PowellEnd::kConverged);
  EXPECT_FALSE(control.aborted);
  // Measured: f = 2e-27 and x within 1e-13 of (1, 1). The valley is so flat that f
  // = 1e-12 corresponds to a distance of about 1e-6.
  EXPECT_LT(summary.value, 1e-12);
  EXPECT_NEAR(p[0], 1.0, 1e-6);
  EXPECT_NEAR(p[1], 1.0, 1e-6);
  EXPECT_EQ(summary.value, Rosenbrock(p));
}

// The run stops when one pass lowers f by a fraction ftol/2 or less; what that promises
// is an objective within about ftol * f of the minimum. Over 24 bowls (n = 10 and 24,
// twelve seeds each) the excess was at most 0.8 ftol, mostly below 0.1 ftol; the two
// tested here reach 0.007 ftol and 0.003 ftol.
TEST(Powell, FindsTheMinimumOfQuadraticBowlsIn10And24Variables) {
  const double ftol = 1e-10;
  for (int n : {10, 24}) {
    const Bowl bowl(n, 50 + static_cast<std::uint64_t>(n));
    std::vector<double> p(static_cast<size_t>(n), 0.0);
    PowellControl control;
    control.step = 0.1;
    const PowellSummary summary = Powell(p, bowl, ftol, control);
    EXPECT_EQ(summary.end, PowellEnd::kConverged) << n;
    EXPECT_LT(summary.value - Bowl::kMinimum, ftol * Bowl::kMinimum) << n;
    EXPECT_GE(summary.value, Bowl::kMinimum);
    // With curvatures >= 1 (less the coupling) an excess of 1e-10 allows distances of
    // order 1e-5; measured at most 2.5e-6 over the 24 bowls.
    EXPECT_LT(testing::MaxDifference(p, bowl.centre), 1e-5) << n;
  }
}

TEST(Powell, OneVariableAndFlatObjective) {
  std::vector<double> p = {5.0};
  PowellControl control;
  const PowellSummary parabola =
      Powell(p, [](std::span<const double> x) { return (x[0] - 2.0) * (x[0] - 2.0) + 3.0; },
             1e-12, control);
  EXPECT_EQ(parabola.end, PowellEnd::kConverged);
  // Brent locates x to 1e-4 |x|; f is flat to second order, so f is far more precise.
  EXPECT_NEAR(p[0], 2.0, 2e-4);
  EXPECT_NEAR(parabola.value, 3.0, 1e-12);

  std::vector<double> q = {1.0, 2.0, 3.0};
  const PowellSummary flat = Powell(q, [](std::span<const double>) { return 7.0; }, 1e-3, control);
  EXPECT_EQ(flat.end, PowellEnd::kConverged);
  EXPECT_EQ(flat.passes, 1);
  EXPECT_EQ(flat.value, 7.0);
}

// Records every point the objective sees.
struct Recorder {
  std::vector<std::vector<double>> points;
  void Add(std::span<const double> x) { points.emplace_back(x.begin(), x.end()); }
};

// The index of the first recorded point that differs from the start in coordinate k.
size_t FirstMoveOf(const Recorder& recorder, size_t k) {
  for (size_t i = 0; i < recorder.points.size(); ++i) {
    if (recorder.points[i][k] != 0.0) return i;
  }
  return recorder.points.size();
}

// In the first pass the line searches follow the unit vectors: the search along direction
// k begins with the point where search k-1 ended and goes on with points that move
// coordinate k. A thread sets the aborted flag while the objective is inside the search
// along direction 3: the run must end exactly when that search ends, before the search
// along direction 4 evaluates anything.
TEST(Powell, AbortedFlagFromAnotherThreadEndsTheRunAfterTheCurrentLineSearch) {
  const int n = 10;
  const Bowl bowl(n, 60);
  PowellControl control;
  control.step = 0.1;

  Recorder full;
  std::vector<double> p(n, 0.0);
  Powell(p, [&](std::span<const double> x) { full.Add(x); return bowl(x); }, 1e-10, control);
  const size_t insideSearchThree = FirstMoveOf(full, 3) + 2;
  const size_t searchFourStarts = FirstMoveOf(full, 4) - 1;
  ASSERT_LT(insideSearchThree, searchFourStarts);

  Recorder broken;
  std::promise<void> inSearchThree;
  std::promise<void> flagSet;
  std::future<void> flagSetSignal = flagSet.get_future();
  std::thread breaker([&control, &flagSet, signal = inSearchThree.get_future()]() mutable {
    signal.wait();
    control.aborted = true;  // the "Break" button
    flagSet.set_value();
  });
  std::vector<double> q(n, 0.0);
  const PowellSummary summary = Powell(
      q,
      [&](std::span<const double> x) {
        broken.Add(x);
        if (broken.points.size() == insideSearchThree) {
          inSearchThree.set_value();
          flagSetSignal.wait();  // the flag is set while this evaluation is in progress
        }
        return bowl(x);
      },
      1e-10, control);
  breaker.join();

  EXPECT_EQ(summary.end, PowellEnd::kAborted);
  EXPECT_TRUE(control.aborted);
  ASSERT_EQ(broken.points.size(), searchFourStarts);
  EXPECT_EQ(broken.points, std::vector<std::vector<double>>(full.points.begin(),
                                                            full.points.begin() + searchFourStarts));
  // The returned point is where the search along direction 3 ended: only coordinates
  // 0..3 have moved.
  for (size_t k = 0; k < 4; ++k) EXPECT_NE(q[k], 0.0);
  for (size_t k = 4; k < static_cast<size_t>(n); ++k) EXPECT_EQ(q[k], 0.0);
  EXPECT_EQ(summary.value, bowl(q));
}

TEST(Powell, RunAwayFlagAbortsTheRun) {
  // Downhill without end along x0: the objective raises the run-away flag beyond 1e8,
  // as the longitudinal-gradient bend optimiser does.
  PowellControl control;
  std::vector<double> p = {0.0, 0.0};
  const PowellSummary summary = Powell(
      p,
      [&control](std::span<const double> x) {
        if (std::abs(x[0]) > 1e8) control.runAway = true;
        return -x[0] + x[1] * x[1];
      },
      1e-6, control);
  EXPECT_EQ(summary.end, PowellEnd::kAborted);
  EXPECT_TRUE(control.aborted);
  EXPECT_TRUE(control.runAway);
  EXPECT_GT(p[0], 1e8);
  EXPECT_EQ(p[1], 0.0);  // the run ended in the first line search

  // A new run clears the run-away flag; the aborted flag is the caller's and stays set, so
  // the run stops after its first line search.
  std::vector<double> q = {1.0};
  Powell(q, [](std::span<const double> x) { return x[0] * x[0]; }, 1e-6, control);
  EXPECT_TRUE(control.aborted);
  EXPECT_FALSE(control.runAway);
}

// A stop requested before the run has begun is never lost: the run ends after the line
// search in progress, and the flag is still set afterwards.
TEST(Powell, AbortSetBeforeTheStartStopsTheRun) {
  PowellControl control;
  control.aborted = true;
  std::vector<double> p = {3.0, -2.0};
  const PowellSummary summary =
      Powell(p, [](std::span<const double> x) { return x[0] * x[0] + x[1] * x[1]; }, 1e-12, control);
  EXPECT_EQ(summary.end, PowellEnd::kAborted);
  EXPECT_EQ(summary.passes, 1);
  EXPECT_TRUE(control.aborted);
  EXPECT_EQ(p[1], -2.0);  // the second direction was never searched
}

TEST(Powell, NonFiniteObjectiveEndsTheRun) {
  PowellControl control;
  std::vector<double> p = {1.0, 2.0};
  const PowellSummary nan =
      Powell(p, [](std::span<const double>) { return std::nan(""); }, 1e-6, control);
  EXPECT_EQ(nan.end, PowellEnd::kNonFinite);
  EXPECT_TRUE(control.aborted);

  // Unbounded below and never flagged: the bracketing expands until the point overflows.
  // (A new run starts with the flag cleared, as every caller clears it.)
  control.aborted = false;
  std::vector<double> q = {0.0};
  const PowellSummary unbounded =
      Powell(q, [](std::span<const double> x) { return -x[0]; }, 1e-6, control);
  EXPECT_EQ(unbounded.end, PowellEnd::kNonFinite);
}

TEST(Powell, RejectsInvalidInput) {
  PowellControl control;
  auto f = [](std::span<const double> x) { return x[0] * x[0]; };
  std::vector<double> none;
  EXPECT_EQ(Powell(none, f, 1e-3, control).end, PowellEnd::kInvalidInput);
  std::vector<double> tooMany(kPowellMaxVariables + 1, 0.0);
  EXPECT_EQ(Powell(tooMany, f, 1e-3, control).end, PowellEnd::kInvalidInput);
  std::vector<double> p = {1.0};
  EXPECT_EQ(Powell(p, f, 0.0, control).end, PowellEnd::kInvalidInput);
  EXPECT_EQ(Powell(p, f, std::nan(""), control).end, PowellEnd::kInvalidInput);
  EXPECT_EQ(p[0], 1.0);
}

}  // namespace
}  // namespace zan
