/*
 * Rebuilds one seed's machine by the steps of RunEnsembleSeed up to the family corrections,
 * without the analyses.
 */
#include "studies/ensemble/ensemble_seed_lattice.h"

#include "studies/ensemble/ensemble_seed.h"

namespace zan {

std::optional<LatticeModel> EnsembleSeedLattice(const LatticeModel& design, const EnsembleDescription& description,
                                                std::int64_t seed, std::string& error) {
  // The reference solve writes to its model, so it gets a separate copy and the seed starts from
  // the untouched design, as in the study.
  LatticeModel reference = design;
  const EnsembleDesign targets = ComputeEnsembleDesign(reference, description);
  if (!targets.solved) {
    error = "the design lattice has no periodic solution";
    return std::nullopt;
  }
  LatticeModel model = design;
  const OrbitJobResult orbit = ApplySeedErrors(model, description, seed);
  if (!orbit.ok) {
    error = orbit.error;
    return std::nullopt;
  }
  EnsembleSeedResult corrections;
  if (!CorrectFamilies(model, description, targets, corrections)) {
    error = corrections.error;
    return std::nullopt;
  }
  return model;
}

}  // namespace zan
