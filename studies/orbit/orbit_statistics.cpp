/*
 * Reduces an orbit or a set of kicks to mean, rms and peak, plane by plane. Each mode sets the
 * divisor, feeds its values into a fresh accumulator and leaves the formula to Result(). Nothing
 * is kept between calls.
 */
#include "studies/orbit/orbit_statistics.h"

#include <algorithm>
#include <cmath>

namespace zan {

namespace {

struct Sums {
  // The divisor is set apart from the sums because it may exceed the weights added: with 4
  // monitors, 3 of them used and reading 1 mm, the mean is 0.75 mm and the rms sqrt(0.75 - 0.5625)
  // = 0.43 mm.
  double weight = 0.0, sum = 0.0, squares = 0.0, max = 0.0;

  void Add(double v, double w) {
    sum += w * v;
    squares += w * v * v;
    max = std::max(max, std::abs(v));
  }
  PlaneStatistics Result() const {
    // No monitors, no correctors or no length gives zeros instead of a division by zero.
    if (weight <= 0.0) return {};
    const double mean = sum / weight;
    // Rounding can push the difference just below zero when the values are nearly equal; abs()
    // keeps the root from becoming NaN.
    return {mean, std::sqrt(std::abs(squares / weight - mean * mean)), max};
  }
};

double OrbitAt(const std::vector<OpticsRow>& rows, int position, int plane) {
  if (position < 0 || position >= static_cast<int>(rows.size())) return 0.0;
  return rows[static_cast<size_t>(position)][plane == 0 ? kRowOrbitX : kRowOrbitY];
}

}  // namespace

OrbitStatistics ComputeOrbitStatistics(OrbitStatisticsMode mode, const LatticeModel& model,
                                       const OrbitDevices& devices, const std::vector<OpticsRow>& rows) {
  OrbitStatistics result;
  for (int plane = 0; plane < 2; ++plane) {
    Sums sums;
    switch (mode) {
      case OrbitStatisticsMode::kBpm:
        sums.weight = static_cast<double>(devices.bpms.size());
        for (const int i : devices.usedBpms) {
          const OrbitBpm& b = devices.bpms[static_cast<size_t>(i)];
          sums.Add(OrbitAt(rows, b.position, plane) - (plane == 0 ? b.refX : b.refY), 1.0);
        }
        break;
      case OrbitStatisticsMode::kAll:
        for (int j = 1; j <= model.LatticeCount(); ++j) {
          const int e = model.lattice[static_cast<size_t>(j)].element;
          if (e < 0 || e >= static_cast<int>(model.latticeElements.size())) continue;
          const double length = model.latticeElements[static_cast<size_t>(e)].length;
          sums.weight += length;
          // A zero-length element adds nothing to the sums but can still set max, which ignores
          // the weight.
          sums.Add(OrbitAt(rows, j, plane), length);
        }
        break;
      case OrbitStatisticsMode::kCorrectors:
        sums.weight = static_cast<double>(devices.All(plane).size());
        for (const int i : devices.Used(plane)) {
          const int e = devices.correctors[static_cast<size_t>(i)].element;
          sums.Add(model.latticeElements[static_cast<size_t>(e)].corrector.kick, 1.0);
        }
        break;
    }
    result.plane[static_cast<size_t>(plane)] = sums.Result();
  }
  return result;
}

}  // namespace zan
