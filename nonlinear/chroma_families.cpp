/*
 * Brings the ring chromaticity of a lattice to a target with two sextupole families given by
 * element name. A local ChromModel is set up from the lattice, the names are turned into family
 * indices, and the inverted matrix of the pair drives the iteration on the optics. The targets
 * have to be in the model's options before that iteration starts, because it reads them from
 * there. A failed stage ends the run with an empty result.
 */
#include "nonlinear/chroma_families.h"

#include "nonlinear/chroma_correction.h"
#include "nonlinear/chrom_model.h"

namespace zan {
namespace {

// The family of the element called `name`; -1 with the message when there is none.
int FindFamily(const ChromModel& chrom, const LatticeModel& model, const std::string& name, std::string& error) {
  for (size_t f = 0; f < chrom.families.size(); ++f) {
    if (model.latticeElements[static_cast<size_t>(chrom.families[f].element)].name == name) {
      return static_cast<int>(f);
    }
  }
  // The second search, over all elements, only chooses the message: a quadrupole's name is
  // reported differently from a misspelt one.
  bool exists = false;
  for (const Element& e : model.latticeElements) exists = exists || e.name == name;
  error = name + (exists ? " is not a sextupole family of the lattice" : ": no such element in the lattice");
  return -1;
}

}  // namespace

std::optional<ChromaCorrected> CorrectChromaticityWithFamilies(LatticeModel& model, MessageLog& log,
                                                               const std::pair<std::string, std::string>& names,
                                                               const double (&target)[2], std::string& error) {
  ChromModel chrom;
  ChromInit(chrom, model, ChromOptions{}, log, nullptr);
  if (!chrom.periodicFound) return std::nullopt;
  const int f1 = FindFamily(chrom, model, names.first, error);
  // The second lookup is skipped after a failed first one, so `error` keeps the message about the
  // first name.
  const int f2 = f1 < 0 ? -1 : FindFamily(chrom, model, names.second, error);
  if (f1 < 0 || f2 < 0) return std::nullopt;
  const std::optional<ChromaCorrection> matrix = ChromaMatrix(chrom, f1, f2);
  if (!matrix) {
    error = ChromaImpossibleMessage(chrom, model, f1, f2);
    return std::nullopt;
  }
  chrom.options.targets[kTermChromX] = target[0];
  chrom.options.targets[kTermChromY] = target[1];
  const ChromaOnOpticsResult r = CorrectChromaticityOnOptics(chrom, model, *matrix);
  // Steps already taken have written their strengths to `model`, and this path does not put the
  // earlier ones back. A caller that needs them has to keep a copy.
  if (!r.converged) {
    error = std::string("the correction did not converge") +
            (r.last.solved ? "" : " (no periodic solution with the new strengths)");
    return std::nullopt;
  }
  return ChromaCorrected{{names.first, names.second},
                         {chrom.families[static_cast<size_t>(f1)].totalStrength,
                          chrom.families[static_cast<size_t>(f2)].totalStrength},
                         r.last};
}

}  // namespace zan
