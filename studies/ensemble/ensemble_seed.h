// One seed of an error ensemble from start to end, by the library calls the single commands
// make: misalignments and strength errors, the closed orbit and its SVD correction (RunOrbitJob,
// as `zan orbit --correct`), the optics of the corrected ring against the design's, the dynamic
// aperture (DaStudy, as `zan da`) and the tracked momentum acceptance with the Touschek lifetime
// (TouschekStudy, as `zan touschek --track`). The result depends only on the description and
// the seed number; a seed whose orbit or correction fails is a result carrying the reason.
//
// The aperture analyses track the corrected seed as it is: the kick records of a lattice with
// misalignments carry them and the corrector kicks, so that particles see the corrected closed
// orbit and the feed-down of the sextupoles along it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "studies/ensemble/ensemble_description.h"
#include "studies/ensemble/family_correction.h"
#include "studies/orbit/orbit_job.h"

namespace zan {

// The optics of the design that every seed is compared with.
struct EnsembleDesign {
  bool solved = false;
  std::vector<double> betax, betay;  // after every lattice position
  RingPair tunes{}, chromaticities{};  // the targets of the tune and chromaticity corrections
  OpticalFunctions start;              // the design's start values (its periodic solution)
};

struct EnsembleOptics {
  bool solved = false;
  double qx = 0.0, qy = 0.0, chromX = 0.0, chromY = 0.0, emitX = 0.0;
  std::array<double, 2> betaBeatRms{}, betaBeatPeak{};  // (beta - beta0)/beta0 over all positions
  double etaXRms = 0.0;                                 // [m]
  std::array<double, 2> orbitRms{};                     // over all positions [m]
};

struct EnsembleAperture {
  bool valid = false;
  std::vector<std::string> survived;  // one row per vertical cell, bottom first ("1" survived)
  std::vector<double> h, v;           // cell centres in the plane's units
  double area = 0.0, fraction = 0.0;
};

struct EnsembleAcceptance {
  bool valid = false;
  std::vector<double> s, maPos, maNeg, maLin;
  double touschekLinearHours = 0.0;
  std::optional<double> touschekDynamicHours, lifetimeDynamicHours;
  double lifetimeLinearHours = 0.0;
};

struct EnsembleSeedResult {
  std::int64_t seed = 0;
  bool ok = false;
  std::string error;  // why not ok
  std::vector<std::string> notes;
  std::optional<OrbitJobResult> orbit;
  std::optional<FamilyCorrection> tuneCorrection, chromaCorrection;
  std::array<std::string, 2> tuneFamilies, chromaFamilies;  // the names, when corrected
  std::optional<EnsembleOptics> optics;
  std::optional<EnsembleAperture> da;
  std::optional<EnsembleAcceptance> touschek;
  bool stopped = false;  // the stop flag ended an analysis; the result is not to be kept
};

// What makes the description unusable on this lattice (no monitors, an unknown family), or
// empty: said once before any seed runs.
std::string CheckEnsemble(const LatticeModel& design, const EnsembleDescription& description);

// The design's optics (the periodic solution at dp/p = 0), solved on `model`; the optics rows
// are those of the design prepared as every seed is (correctors put after the monitors of a
// lattice without them), so that rows of a seed and of the design belong to one position.
EnsembleDesign ComputeEnsembleDesign(LatticeModel& model, const EnsembleDescription& description);

// Tolerances of the family corrections: far below what a tune or chromaticity measurement resolves.
inline constexpr double kTuneTolerance = 1e-9;
inline constexpr double kChromaticityTolerance = 1e-6;

// The errors of seed `seed` and their orbit correction on `model` (a copy of the design): the model
// keeps the misalignments, strength errors and corrector kicks.
OrbitJobResult ApplySeedErrors(LatticeModel& model, const EnsembleDescription& description, std::int64_t seed);

// The tune and chromaticity corrections the description asks for, in this order; false with
// `result.error` set when one fails.
bool CorrectFamilies(LatticeModel& model, const EnsembleDescription& description, const EnsembleDesign& design,
                     EnsembleSeedResult& result);

// The optics of a (corrected) model with its errors against the design: the periodic solution
// about its closed orbit, sextupole kicks on (chromaticities with the sextupoles).
EnsembleOptics AnalyseOptics(LatticeModel& model, const EnsembleDesign& design);
// The tracked copy of a model, with its errors and corrector kicks: its periodic solution at
// dp/p = 0 searched from the design's start values, so that a seed without errors tracks
// exactly as the design does (a search from the start values left by the correction would end
// a rounding error away and move chaotic boundary cells).
LatticeModel TrackedCopy(const LatticeModel& model, const EnsembleDesign& design);
// The dynamic aperture on the default grid of the description's plane, on one thread.
EnsembleAperture AnalyseDynamicAperture(const LatticeModel& tracked, const DaSettings& settings,
                                        const std::atomic<bool>* stop);
// The tracked momentum acceptance and the lifetimes, on one thread.
EnsembleAcceptance AnalyseAcceptance(const LatticeModel& tracked, const TouschekInputs& inputs,
                                     const std::atomic<bool>* stop);

// All of one seed on a copy of `design`.
EnsembleSeedResult RunEnsembleSeed(const LatticeModel& design, const EnsembleDesign& reference,
                                   const EnsembleDescription& description, std::int64_t seed,
                                   const std::atomic<bool>* stop);

}  // namespace zan
