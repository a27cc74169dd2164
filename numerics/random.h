// Reproducible random numbers: a seeded 64-bit Mersenne Twister with its own mapping to
// [0, 1), so that one seed gives the same numbers with every compiler and library
// (std::uniform_real_distribution is not specified bit for bit).
#pragma once

#include <cstdint>
#include <random>

namespace zan {

class UniformRandom {
 public:
  explicit UniformRandom(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1): the top 53 bits of the next engine output times 2^-53.
  double Next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// Normally distributed number (mean 0, standard deviation 1) cut at |value| <= cut:
// Box-Muller sqrt(-2 ln(1 - U1)) cos(2 pi U2) with U1, U2 from `random`, drawn again while
// |value| > cut. A cut that is not positive gives 0 (nothing else lies within it);
// the retries stop after kGaussCutMaxDraws draws, then 0 is returned, so that an absurdly
// small cut cannot hang the caller (a cut of 1e-6 needs about 1.3e6 draws on average).
inline constexpr long kGaussCutMaxDraws = 10'000'000;
double GaussCut(UniformRandom& random, double cut);

}  // namespace zan
