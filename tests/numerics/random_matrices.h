// Reproducible random matrices and helpers shared by the numerics tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/matrix5.h"
#include "numerics/random.h"

namespace zan::testing {

inline double Uniform(UniformRandom& random, double low, double high) {
  return low + (high - low) * random.Next();
}

// Every entry uniform in [-1, 1).
inline Matrix5 RandomMatrix5(UniformRandom& random) {
  Matrix5 m;
  for (double& x : m.a) x = Uniform(random, -1.0, 1.0);
  return m;
}

// A random uncoupled transfer map: horizontal and vertical 2x2 blocks, horizontal
// dispersion entries (0,4), (1,4), and the unit row 4; all other entries zero.
inline Matrix5 RandomUncoupledMap(UniformRandom& random) {
  Matrix5 m = Matrix5::Identity();
  for (int i : {0, 1}) {
    for (int j : {0, 1, 4}) m(i, j) = Uniform(random, -2.0, 2.0);
  }
  for (int i : {2, 3}) {
    for (int j : {2, 3}) m(i, j) = Uniform(random, -2.0, 2.0);
  }
  return m;
}

// m x n flat row-major matrix, entries uniform in [-1, 1).
inline std::vector<double> RandomFlat(UniformRandom& random, int m, int n) {
  std::vector<double> a(static_cast<size_t>(m) * static_cast<size_t>(n));
  for (double& x : a) x = Uniform(random, -1.0, 1.0);
  return a;
}

// Largest absolute difference of two equally sized ranges.
template <typename A, typename B>
double MaxDifference(const A& a, const B& b) {
  double largest = 0.0;
  auto ib = std::begin(b);
  for (auto ia = std::begin(a); ia != std::end(a); ++ia, ++ib) {
    largest = std::max(largest, std::abs(*ia - *ib));
  }
  return largest;
}

}  // namespace zan::testing
