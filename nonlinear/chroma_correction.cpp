// The two-family linear chromaticity correction.
#include "nonlinear/chroma_correction.h"

#include <cmath>

namespace zan {

// A row of the inverse belongs to a family and a column to a plane, so inverse[1][0] is the change
// of the second family's slice strength per unit of horizontal chromaticity. With a00 = 2, a01 =
// 1, a10 = -1 and a11 = -3, det is -5 and the rows become (0.6, 0.2) and (-0.2, -0.4).
std::optional<ChromaCorrection> ChromaMatrix(const ChromModel& chrom, int first, int second) {
  const int n = static_cast<int>(chrom.families.size());
  if (first < 0 || second < 0 || first >= n || second >= n || first == second) return std::nullopt;
  const SextFamily& f1 = chrom.families[static_cast<size_t>(first)];
  const SextFamily& f2 = chrom.families[static_cast<size_t>(second)];
  const double a00 = f1.chromX, a01 = f2.chromX, a10 = f1.chromY, a11 = f2.chromY;
  const double det = a00 * a11 - a01 * a10;
  // The negated comparison also turns away a NaN determinant, which a plain "less than" test would
  // let through.
  if (!(std::abs(det) >= 1e-6)) return std::nullopt;
  ChromaCorrection c;
  c.first = first;
  c.second = second;
  c.inverse[0][0] = a11 / det;
  c.inverse[0][1] = -a01 / det;
  c.inverse[1][0] = -a10 / det;
  c.inverse[1][1] = a00 / det;
  return c;
}

std::string ChromaImpossibleMessage(const ChromModel& chrom, const LatticeModel& model, int first,
                                    int second) {
  auto name = [&](int f) -> std::string {
    // A family index of -1 or past the end is a normal input here, since ChromaMatrix refuses such
    // indices too.
    if (f < 0 || f >= static_cast<int>(chrom.families.size())) return "?";
    return model.latticeElements[static_cast<size_t>(chrom.families[static_cast<size_t>(f)].element)].name;
  };
  return "Chromaticity correction impossible with families " + name(first) + " and " + name(second) + ".";
}

void StepChromaticity(ChromModel& chrom, LatticeModel& model, const ChromaCorrection& c, double dx,
                      double dy) {
  const int f[2] = {c.first, c.second};
  double slice[2];
  for (int i = 0; i < 2; ++i) {
    slice[i] = chrom.families[static_cast<size_t>(f[i])].sliceStrength + c.inverse[i][0] * dx +
               c.inverse[i][1] * dy;
  }
  // Both new strengths are worked out before either is written, so the two rows of the inverse act
  // on the same starting state.
  for (int i = 0; i < 2; ++i) SetFamilyStrength(chrom, model, f[i], slice[i]);
}

ChromaSnapshot CorrectChromaticity(ChromModel& chrom, LatticeModel& model, const ChromaCorrection& c) {
  const double periods = chrom.periods == 0 ? 1.0 : chrom.periods;
  const Chromaticity xi = LinearChromaticity(chrom);
  ChromaSnapshot s;
  s.chromX = chrom.options.targets[kTermChromX] / periods;
  s.chromY = chrom.options.targets[kTermChromY] / periods;
  // StepChromaticity takes a change, not a value, so the present analytic chromaticity is
  // subtracted from the one-period target. A ring target of 4 with 4 periods and xi.x = -2 gives a
  // step of 3.
  StepChromaticity(chrom, model, c, s.chromX - xi.x, s.chromY - xi.y);
  const SextFamily& f1 = chrom.families[static_cast<size_t>(c.first)];
  const SextFamily& f2 = chrom.families[static_cast<size_t>(c.second)];
  const double n1 = f1.slices, n2 = f2.slices;
  // The slice counts turn changes per slice into changes of a family's total. If the first
  // family's element name lacks "SF", the second family takes the sfx and sfy role whatever its
  // own name is.
  if (model.latticeElements[static_cast<size_t>(f1.element)].name.find("SF") != std::string::npos) {
    s.sfx = n1 * c.inverse[0][0];
    s.sfy = n1 * c.inverse[0][1];
    s.sdx = -n2 * c.inverse[1][0];
    s.sdy = -n2 * c.inverse[1][1];
  } else {
    s.sfx = n2 * c.inverse[1][0];
    s.sfy = n2 * c.inverse[1][1];
    s.sdx = -n1 * c.inverse[0][0];
    s.sdy = -n1 * c.inverse[0][1];
  }
  s.valid = true;
  return s;
}

}  // namespace zan
