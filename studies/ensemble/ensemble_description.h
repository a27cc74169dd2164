// An error ensemble: one lattice studied with many seeds of random errors, each seed corrected
// and analysed the same way. The description says which errors, which corrections and which
// analyses; the seed number is the only thing that differs between two units of the study.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "studies/orbit/orbit_misalignment.h"
#include "studies/orbit/strength_errors.h"
#include "tracking/aperture/da_study.h"
#include "tracking/touschek/touschek_fields.h"

namespace zan {

struct EnsembleOrbitCorrection {
  bool enabled = true;
  int iterations = 1;                   // presses of "correct"
  std::array<int, 2> singularValues{};  // kept per plane; 0 = all
};

// Two families, by element name, that bring a pair of ring values back to the design's.
struct FamilyPair {
  bool enabled = false;
  std::array<std::string, 2> names;
};

struct EnsembleDescription {
  std::string latticeFile;
  std::string segment;  // empty: the last segment of the file
  std::int64_t firstSeed = 1;
  int seeds = 1;
  // Misalignments as `zan orbit` draws them (their seed is the unit's seed number), then the
  // strength errors from the same generator.
  MisalignmentInputs errors;
  StrengthErrorInputs strengthErrors;
  // The corrections in this order: orbit, tunes (two quadrupole families), linear
  // chromaticity (two sextupole families).
  EnsembleOrbitCorrection correction;
  FamilyPair tuneFamilies, chromaFamilies;
  bool optics = true;
  bool dynamicAperture = false;
  DaSettings da;  // the default grid of the plane
  bool touschek = false;
  TouschekInputs touschekInputs;  // the energy comes from the lattice
};

}  // namespace zan
