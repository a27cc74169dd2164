/*
 * Draws uniform pairs until a Box-Muller value falls within the cut.
 */
#include "numerics/random.h"

#include <cmath>

#include "numerics/special_functions.h"

namespace zan {

double GaussCut(UniformRandom& random, double cut) {
  if (cut <= 0.0) return 0.0;
  for (long draw = 0; draw < kGaussCutMaxDraws; ++draw) {
    const double u1 = random.Next();
    const double u2 = random.Next();
    // 1 - u1 lies in (0, 1], so the logarithm stays finite.
    const double value = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kTwoPi * u2);
    if (!(std::abs(value) > cut)) return value;
  }
  return 0.0;
}

}  // namespace zan
