// Sensitivity matrix of the selected terms to the octupoles, its truncated SVD and the
// correction step.
#include "nonlinear/octupole_svd.h"

#include <algorithm>
#include <cmath>

namespace zan {

namespace {

// The mark lies above the limit, so a marked value is passed over by later searches and set to
// zero at the end. This relies on real singular values staying below the limit.
constexpr double kDroppedMark = 2e10;
constexpr double kDroppedLimit = 1e10;

bool IsReal(int term) { return kChromTerms[static_cast<size_t>(term)].kind == ChromTermKind::kReal; }

}  // namespace

Cplx OctupoleCoefficient(const ChromModel& chrom, int octupole, int term) {
  const OctFamily& o = chrom.octupoles[static_cast<size_t>(octupole)];
  if (term >= kTermChrom2X && term <= kTermQyy) return o.real[static_cast<size_t>(term - kTermChrom2X)];
  if (term >= kTermH31000 && term <= kTermH00400) return o.second[static_cast<size_t>(term - kTermH31000)];
  return 0.0;
}

void OctupoleMatrix(OctupoleSvd& s, const ChromModel& chrom, const TermWeights& weights,
                    const TermArray& scale, const std::vector<bool>& lockedOctupoles, bool keepK) {
  s.octupoles.clear();
  for (int o = 0; o < static_cast<int>(chrom.octupoles.size()); ++o) {
    const size_t i = static_cast<size_t>(o);
    // An octupole beyond the end of the lock list counts as free: with three octupoles and the
    // list {true}, the columns are octupoles 1 and 2.
    if (i >= lockedOctupoles.size() || !lockedOctupoles[i]) s.octupoles.push_back(o);
  }
  s.rows = 0;
  // A complex term gives one row for its real part and one for its imaginary part, so one real and
  // two complex terms make 5 rows.
  for (int t : s.terms) s.rows += IsReal(t) ? 1 : 2;
  const int cols = static_cast<int>(s.octupoles.size());
  s.valid = s.rows >= 2 && cols >= 2;
  s.a.clear();
  s.svd.reset();
  if (!keepK) s.dropped = 0;
  if (!s.valid) return;
  s.a.reserve(static_cast<size_t>(s.rows * cols));
  for (int t : s.terms) {
    // OctupoleCorrect builds its right-hand side with the same factor and in the same row order.
    // Changing one side alone would break the match.
    const double g = weights.Factor(t, scale);
    for (int part = 0; part < (IsReal(t) ? 1 : 2); ++part) {
      for (int o : s.octupoles) {
        const Cplx c = OctupoleCoefficient(chrom, o, t);
        s.a.push_back(g * (part == 0 ? c.real() : c.imag()));
      }
    }
  }
  s.svd = Svd(s.a, s.rows, cols);
  if (!s.svd) {
    s.valid = false;
    return;
  }
  // At least one singular value is kept: with 3 columns a k of 5 becomes 2.
  s.dropped = std::clamp(s.dropped, 0, cols - 1);
  TruncateSingularValues(s);
}

void TruncateSingularValues(OctupoleSvd& s) {
  if (!s.svd) return;
  s.truncated = s.svd->w;
  // Each pass marks the smallest value not yet marked. For w = {5, 0.1, 2} and k = 2 it marks 0.1,
  // then 2, and the result is {5, 0, 0}. Positions stay as they were, so the values still belong
  // to their singular vectors.
  for (int k = 0; k < s.dropped; ++k) {
    auto smallest = s.truncated.end();
    for (auto it = s.truncated.begin(); it != s.truncated.end(); ++it) {
      if (*it < kDroppedLimit && (smallest == s.truncated.end() || *it < *smallest)) smallest = it;
    }
    if (smallest != s.truncated.end()) *smallest = kDroppedMark;
  }
  for (double& w : s.truncated) {
    if (w > kDroppedLimit) w = 0.0;
  }
}

SvdCondition OctupoleCondition(const OctupoleSvd& s) {
  SvdCondition c;
  if (!s.valid || !s.svd) return c;
  double smallest = 0.0, largest = 0.0;
  for (size_t i = 0; i < s.truncated.size(); ++i) {
    // The truncated copy tells which values are kept. With w = {5, 0.1, 2} and k = 1 the condition
    // is 2 / 5 = 0.4 with 2 kept.
    if (s.truncated[i] == 0.0) continue;
    const double w = s.svd->w[i];
    if (c.kept == 0 || w < smallest) smallest = w;
    largest = std::max(largest, w);
    ++c.kept;
  }
  c.condition = largest > 0.0 ? smallest / largest : 0.0;
  return c;
}

void OctupoleCorrect(const OctupoleSvd& s, ChromModel& chrom, LatticeModel& model,
                     const TermWeights& weights, const TermArray& scale) {
  if (!s.valid || !s.svd) return;
  std::vector<double> b;
  b.reserve(static_cast<size_t>(s.rows));
  for (int t : s.terms) {
    const double g = weights.Factor(t, scale);
    const Cplx v = chrom.terms[static_cast<size_t>(t)];
    if (IsReal(t)) {
      // Real terms are driven to their targets and complex terms to zero, hence the bare minus
      // signs in the other branch.
      b.push_back(g * (chrom.options.targets[static_cast<size_t>(t)] - v.real()));
    } else {
      b.push_back(-g * v.real());
      b.push_back(-g * v.imag());
    }
  }
  // The truncation goes into a copy, because s.svd keeps the full values that OctupoleCondition
  // and a later TruncateSingularValues read.
  SvdDecomposition truncated = *s.svd;
  truncated.w = s.truncated;
  const std::vector<double> x = SvdSolve(truncated, b);
  for (size_t i = 0; i < x.size() && i < s.octupoles.size(); ++i) {
    const int o = s.octupoles[i];
    SetOctupoleStrength(chrom, model, o, chrom.octupoles[static_cast<size_t>(o)].strength + x[i]);
  }
}

}  // namespace zan
