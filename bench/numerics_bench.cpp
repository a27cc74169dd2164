// Speed of the numerical kernels the optics and the optimisers lean on: the 5x5 products
// applied once per element and orbit step, the Twiss transport, a decomposition of the
// size of an orbit-correction response matrix, and one minimiser run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/lu.h"
#include "numerics/matrix5_ops.h"
#include "numerics/powell.h"
#include "numerics/random.h"
#include "numerics/svd.h"

namespace zan {
namespace {

// Fills the horizontal block (rows 0 and 1) and the vertical block (rows 2 and 3) with random
// entries shifted by -0.5. What links the two planes stays zero and the fifth row stays that of
// the identity, as in a map without coupling or energy change.
Matrix5 RandomUncoupledMap(UniformRandom& random) {
  Matrix5 m = Matrix5::Identity();
  for (int i : {0, 1}) {
    // Column 4 is filled for the horizontal rows only, so the fifth vector component acts on the
    // horizontal plane and not on the vertical one.
    for (int j : {0, 1, 4}) m(i, j) = random.Next() - 0.5;
  }
  for (int i : {2, 3}) {
    for (int j : {2, 3}) m(i, j) = random.Next() - 0.5;
  }
  return m;
}

void BM_MatMul5(benchmark::State& state) {
  UniformRandom random(1);
  const Matrix5 a = RandomUncoupledMap(random);
  Matrix5 c = RandomUncoupledMap(random);
  for (auto _ : state) {
    // c is both a factor and the result, so each product waits for the one before it, and the
    // kernel has to cope with its output overlapping an input.
    MatMul(5, c, a, c);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_MatMul5);

void BM_MatMulUncoupled(benchmark::State& state) {
  UniformRandom random(2);
  const Matrix5 a = RandomUncoupledMap(random);
  Matrix5 c = RandomUncoupledMap(random);
  for (auto _ : state) {
    MatMulUncoupled(c, a, c);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_MatMulUncoupled);

void BM_MatVecUncoupled(benchmark::State& state) {
  UniformRandom random(3);
  const Matrix5 m = RandomUncoupledMap(random);
  Vector5 v{{1e-3, 1e-4, 2e-3, -1e-4, 1e-2}};
  for (auto _ : state) {
    // The result is the next input, as when an orbit is stepped through elements. The fifth row of
    // m being 0 0 0 0 1, the last component stays at 1e-2 and feeds the horizontal plane in every
    // step.
    v = MatVecUncoupled(m, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_MatVecUncoupled);

void BM_TransformBeta(benchmark::State& state) {
  UniformRandom random(4);
  const Matrix5 m = RandomUncoupledMap(random);
  Matrix5 twiss = Matrix5::Identity();
  for (auto _ : state) {
    TransformBeta(twiss, m, twiss);
    benchmark::DoNotOptimize(twiss);
    // Makes the compiler treat memory as read and changed here, so the writes to twiss are carried
    // out in each iteration.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TransformBeta);

void BM_InvertMatrix4(benchmark::State& state) {
  UniformRandom random(5);
  Matrix5 a = RandomUncoupledMap(random);
  // Without these two entries the 4x4 part would fall into two independent 2x2 blocks.
  a(0, 2) = a(2, 0) = 0.1;  // some coupling
  for (auto _ : state) {
    // The inversion overwrites its argument, so each iteration needs a new copy of a; its cost is
    // included in the time.
    Matrix5 inverse = a;
    benchmark::DoNotOptimize(InvertMatrix(4, inverse));
    benchmark::DoNotOptimize(inverse);
  }
}
BENCHMARK(BM_InvertMatrix4);

void BM_Svd(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  UniformRandom random(6);
  std::vector<double> a(static_cast<size_t>(m * n));
  for (double& x : a) x = random.Next() - 0.5;
  for (auto _ : state) {
    auto svd = Svd(a, m, n);
    benchmark::DoNotOptimize(svd);
  }
}
BENCHMARK(BM_Svd)->Args({100, 60})->Unit(benchmark::kMillisecond);

// One Powell run on a coupled 10-variable quadratic bowl, ftol 1e-6 (about 1400 objective
// evaluations); measures the minimiser's own overhead, the objective being cheap.
void BM_PowellBowl10(benchmark::State& state) {
  const int n = 10;
  std::vector<double> centre, curvature;
  UniformRandom random(7);
  for (int i = 0; i < n; ++i) {
    centre.push_back(2.0 * random.Next() - 1.0);
    // Curvatures are spread logarithmically: a draw of 0 gives 1, 0.5 gives 10 and 1 gives 100, so
    // the bowl is much steeper in some directions than in others.
    curvature.push_back(std::pow(10.0, 2.0 * random.Next()));
  }
  // Each term mixes a variable with half the offset of its successor, so the variables cannot be
  // minimised one by one; the last has no successor. At the centre every d is zero and the value
  // is 1, the minimum.
  auto bowl = [&](std::span<const double> x) {
    double f = 1.0;
    for (int i = 0; i < n; ++i) {
      double d = x[static_cast<size_t>(i)] - centre[static_cast<size_t>(i)];
      if (i + 1 < n) d += 0.5 * (x[static_cast<size_t>(i + 1)] - centre[static_cast<size_t>(i + 1)]);
      f += curvature[static_cast<size_t>(i)] * d * d;
    }
    return f;
  };
  long evaluations = 0;
  for (auto _ : state) {
    // Every run starts from the origin with a new control, so no run profits from the minimum
    // found before. The counter reports the evaluations of the last run.
    std::vector<double> p(n, 0.0);
    PowellControl control;
    control.step = 0.1;
    const PowellSummary summary = Powell(p, bowl, 1e-6, control);
    evaluations = summary.evaluations;
    benchmark::DoNotOptimize(p);
  }
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_PowellBowl10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zan
