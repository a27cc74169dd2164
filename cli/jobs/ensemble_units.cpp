/*
 * Turns a unit number into the JSON text of its record: the returned function runs
 * RunEnsembleSeed, gives nothing when stopped, and otherwise dumps what SeedRecord built.
 */
#include "cli/jobs/ensemble_units.h"

#include <chrono>

#include "cli/jobs/ensemble_records.h"

namespace zan::cli {

UnitCompute EnsembleUnitCompute(const LatticeModel& design, const EnsembleDesign& reference,
                                const EnsembleDescription& description) {
  return [&design, &reference, &description](int unit, const std::atomic<bool>* stop) -> std::optional<std::string> {
    const auto start = std::chrono::steady_clock::now();
    const bool isDesign = unit == EnsembleDesignUnit(description);
    // Filled for the design unit alone; corrections and analyses stay as described, only the
    // errors are cleared.
    EnsembleDescription errorFree;
    if (isDesign) {
      errorFree = description;
      errorFree.errors = {};
      errorFree.strengthErrors = {};
    }
    // With firstSeed 5 and 10 seeds, unit 3 is seed 8 and unit 10 the design, run as seed 0.
    const EnsembleSeedResult result = RunEnsembleSeed(design, reference, isDesign ? errorFree : description,
                                                      isDesign ? 0 : description.firstSeed + unit, stop);
    if (result.stopped) return std::nullopt;
    nlohmann::ordered_json record = SeedRecord(result);
    if (isDesign) {
      record.erase("seed");
    } else {
      record["elapsed_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return record.dump();
  };
}

}  // namespace zan::cli
