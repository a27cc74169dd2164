/*
 * Formats the working profile as fixed columns, one row per slice plus a closing row for the end
 * of the bend, and writes the text atomically to a file named after the lattice and the LGB. The
 * optics must already be up to date, since nothing is recomputed here.
 */
#include "studies/lgb/lgb_table.h"

#include "core/files/atomic_file.h"
#include "core/files/document.h"
#include "core/text/format.h"

namespace zan {
namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
const std::string kDashes = "# " + std::string(97, '-');
const std::string kNoValue(10, ' ');

std::string E(double x) { return FormatFixed(x, -5, 2); }

}  // namespace

std::string LgbTableText(const LgbStudy& study) {
  const LgbProfile& p = study.profile;
  std::string text =
      "#     S[m]       dS[m]  phi[deg]  dphi[deg]       B[T]   betax[m] alfax[rad]     etax[m] etaxp[rad]\n";
  text += kDashes + "\n";
  double before = 0.0;
  for (size_t i = 0; i < p.b.size(); ++i) {
    const double angle = p.b[i] * p.ds[i] * kRadToDeg;
    text += E(p.s[i]) + " " + E(p.ds[i]) + " " + E(before) + " " + E(angle) + " " +
            E(study.constants.brho * p.b[i]) + " " + E(p.beta[i]) + " " + E(p.alpha[i]) + " " + E(p.d[i]) +
            " " + E(p.dp[i]) + "\n";
    // Added after the row is written, so each row shows the angle at its slice's start: 0, 0.33,
    // 0.67 for twelve equal slices of a 4 degree bend, and 4 in the closing row.
    before += angle;
  }
  const size_t n = p.b.size();
  text += E(p.s[n]) + " " + kNoValue + " " + E(before) + " " + kNoValue + " " + kNoValue + " " + E(p.beta[n]) +
          " " + E(p.alpha[n]) + " " + E(p.d[n]) + " " + E(p.dp[n]) + "\n";
  text += kDashes + "\n";
  return text;
}

std::string LgbTableFileName(const LatticeModel& model, const std::string& name) {
  // No separator is inserted, so the working directory has to end with its own.
  return model.workingDirectory + FileNameStem(model.latticeFileName) + "_LGB_" + name + ".txt";
}

bool WriteLgbTable(const LgbStudy& study, const std::string& path) {
  return WriteFileAtomically(path, LgbTableText(study));
}

}  // namespace zan
