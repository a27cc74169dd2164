// NSGA-II through ZAN's batch evaluator on problems with a known answer: ZDT1 (Zitzler, Deb,
// Thiele, Evol. Comput. 8 (2000) 173), whose Pareto front f2 = 1 - sqrt(f1), 0 <= f1 <= 1,
// dominates the hypervolume 2/3 up to the reference point (1, 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "studies/distribution/unit_distribution.h"
#include "studies/moga/nsga2_run.h"
#include "studies/moga/nsga2_unit_input.h"

namespace zan {
namespace {

constexpr int kZdt1Variables = 30;

std::string Numbers(const std::vector<double>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

// ZDT1 with the result text the batch evaluator reads: {"fitness": [f1, f2]}, 17 digits.
Nsga2Problem Zdt1() {
  Nsga2Problem p;
  p.lower.assign(kZdt1Variables, 0.0);
  p.upper.assign(kZdt1Variables, 1.0);
  p.objectives = 2;
  p.evaluate = [](const std::vector<double>& x, const std::atomic<bool>*) -> std::optional<std::string> {
    double sum = 0.0;
    for (size_t i = 1; i < x.size(); ++i) sum += x[i];
    const double g = 1.0 + 9.0 * sum / static_cast<double>(x.size() - 1);
    const double f1 = x[0];
    const double f2 = g * (1.0 - std::sqrt(f1 / g));
    char text[80];
    std::snprintf(text, sizeof text, "{\"fitness\": [%.17g, %.17g]}", f1, f2);
    return std::string(text);
  };
  return p;
}

std::vector<std::vector<double>> Objectives(const Nsga2Generation& g) {
  std::vector<std::vector<double>> f;
  for (const Nsga2Individual& i : g.population) f.push_back(i.f);
  return f;
}

TEST(Nsga2Run, Zdt1ReachesTheAnalyticHypervolumeWithinOnePercent) {
  const Nsga2Problem problem = Zdt1();
  ThreadDistributor threads(2);
  Nsga2Options options;
  options.population = 100;
  options.generations = 500;
  options.seed = 12345;
  options.distributor = &threads;
  const Nsga2Result result = RunNsga2(problem, options);
  ASSERT_TRUE(result.complete);
  ASSERT_EQ(result.last->generation, 500);
  const double analytic = 2.0 / 3.0;
  const double reached = Hypervolume(Objectives(*result.last), {1.0, 1.0});
  EXPECT_GT(reached, 0.99 * analytic);
  EXPECT_LE(reached, analytic + 1e-12);  // no point beyond the true front
}

// Records of a run: generation, index and result text of every evaluation, in the order given.
std::vector<std::string> RecordedRun(int threadCount, int generations, std::optional<Nsga2Generation> resume = {},
                                     std::vector<Nsga2Generation>* done = nullptr) {
  const Nsga2Problem problem = Zdt1();
  ThreadDistributor threads(threadCount);
  std::vector<std::string> records;
  Nsga2Options options;
  options.population = 12;
  options.generations = generations;
  options.seed = 7;
  options.distributor = &threads;
  options.evaluated = [&](int g, long index, const std::vector<double>& x, const std::string& result) {
    records.push_back(std::to_string(g) + " " + std::to_string(index) + " " + Numbers(x) + " " + result);
  };
  options.generationDone = [&](const Nsga2Generation& g) {
    if (done) done->push_back(g);
  };
  EXPECT_TRUE(RunNsga2(problem, options, resume).complete);
  return records;
}

TEST(Nsga2Run, RecordsDoNotDependOnTheThreadCount) {
  const std::vector<std::string> one = RecordedRun(1, 4);
  ASSERT_EQ(one.size(), 12u * 5u);
  EXPECT_EQ(one, RecordedRun(2, 4));
  EXPECT_EQ(one, RecordedRun(3, 4));
}

TEST(Nsga2Run, ResumedRunContinuesAsTheUninterruptedOne) {
  std::vector<Nsga2Generation> done;
  const std::vector<std::string> whole = RecordedRun(2, 5, std::nullopt, &done);
  ASSERT_EQ(done.size(), 6u);
  const std::vector<std::string> rest = RecordedRun(2, 5, done[2]);
  ASSERT_EQ(rest.size(), 12u * 3u);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.end() - 36));
}

TEST(Nsga2Run, GivenDecisionVectorsOpenTheInitialPopulation) {
  const Nsga2Problem problem = Zdt1();
  ThreadDistributor threads(2);
  std::vector<std::vector<double>> first;
  Nsga2Options options;
  options.population = 8;
  options.generations = 0;
  options.distributor = &threads;
  options.initial = {std::vector<double>(kZdt1Variables, 0.25)};
  options.evaluated = [&](int, long, const std::vector<double>& x, const std::string&) { first.push_back(x); };
  ASSERT_TRUE(RunNsga2(problem, options).complete);
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[0], options.initial[0]);
  for (size_t i = 1; i < first.size(); ++i) {
    for (const double x : first[i]) EXPECT_TRUE(x >= 0.0 && x <= 1.0);  // random within the bounds
  }
}

TEST(Nsga2Run, StopEndsTheRunWithTheLastCompleteGeneration) {
  const Nsga2Problem inner = Zdt1();
  std::atomic<bool> stop{false};
  int evaluations = 0;
  Nsga2Problem problem = inner;
  problem.evaluate = [&](const std::vector<double>& x, const std::atomic<bool>* s) {
    if (++evaluations == 30) stop = true;  // in the second generation's batch
    return inner.evaluate(x, s);
  };
  ThreadDistributor threads(1);
  Nsga2Options options;
  options.population = 12;
  options.generations = 5;
  options.distributor = &threads;
  options.stop = &stop;
  const Nsga2Result result = RunNsga2(problem, options);
  EXPECT_FALSE(result.complete);
  ASSERT_TRUE(result.last);
  EXPECT_EQ(result.last->generation, 1);
}

// A decision vector reaches the evaluation on another MPI rank as its unit input text: every
// bit of every value arrives, and a text that is no decision vector of the problem is not
// evaluated.
TEST(Nsga2Run, DecisionVectorsTravelExactlyAsUnitInputs) {
  Nsga2Problem echo;
  echo.lower.assign(4, -1e308);
  echo.upper.assign(4, 1e308);
  std::vector<double> received;
  echo.evaluate = [&received](const std::vector<double>& x, const std::atomic<bool>*) -> std::optional<std::string> {
    received = x;
    return "{}";
  };
  const std::vector<double> x = {1.0 / 3.0, -2.5e-300, 1e300, 0.1 + 0.2};
  ASSERT_TRUE(EvaluateNsga2Unit(echo, Nsga2UnitInput(x), nullptr));
  ASSERT_EQ(received.size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(received[i], x[i]) << i;
  for (const char* bad : {"[1, 2, 3", "[1, 2, 3]", "[1, 2, 3, \"4\"]", "{\"x\": 1}", ""}) {
    EXPECT_FALSE(EvaluateNsga2Unit(echo, bad, nullptr)) << bad;
  }
}

TEST(Nsga2Run, PopulationSizesNsga2Takes) {
  struct Case {
    int population;
    bool ok;
  };
  for (const Case c : {Case{8, true}, Case{12, true}, Case{4, false}, Case{10, false}, Case{0, false}, Case{-8, false}}) {
    EXPECT_EQ(Nsga2PopulationError(c.population).empty(), c.ok) << c.population;
  }
}

TEST(Nsga2Run, NonDominatedPointsAndHypervolumeOfASmallSet) {
  // Three points of a staircase and one dominated point.
  const std::vector<std::vector<double>> points{{0.0, 3.0}, {2.0, 2.5}, {1.0, 1.0}, {3.0, 0.0}};
  EXPECT_EQ(NonDominated(points), (std::vector<size_t>{0, 2, 3}));
  // Up to (4, 4): 4 x 1 (from y = 3) + 3 x 2 (x >= 1, 1 <= y < 3) + 1 x 1 (x >= 3, y < 1).
  EXPECT_DOUBLE_EQ(Hypervolume(points, {4.0, 4.0}), 4.0 + 6.0 + 1.0);
  // Points outside the reference add nothing.
  EXPECT_DOUBLE_EQ(Hypervolume({{5.0, 0.0}}, {4.0, 4.0}), 0.0);
}

}  // namespace
}  // namespace zan
