// Layout of the sensitivity matrix file.
#include "nonlinear/smatrix_file.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "core/files/atomic_file.h"
#include "core/files/document.h"
#include "core/settings/paths.h"

namespace zan {

namespace {

// Fixed notation, right-aligned in `width` (growing when needed), point as separator.
class Fixed {
 public:
  // The classic locale keeps the decimal point and avoids digit grouping whatever the program's
  // global locale is, so other programs can parse the file.
  Fixed() { s_.imbue(std::locale::classic()); }
  Fixed& Num(double x, int width, int decimals) {
    // The width holds for the next output only, so it is set again for each number, while the
    // precision would persist.
    s_ << std::fixed << std::setprecision(decimals) << std::setw(width) << x;
    return *this;
  }
  Fixed& Text(const std::string& t) {
    s_ << t;
    return *this;
  }
  Fixed& Int(long n, int width = 0) {
    s_ << std::setw(width) << n;
    return *this;
  }
  std::string Str() const { return s_.str(); }

 private:
  std::ostringstream s_;
};

void PairLine(Fixed& out, const Cplx& c) { out.Num(c.real(), 15, 8).Num(c.imag(), 15, 8).Text("\n"); }

void TotalLine(Fixed& out, int term, const Cplx& c) {
  out.Int(term, 3).Text(" ").Num(c.real(), 12, 5).Num(c.imag(), 12, 5).Num(std::abs(c), 12, 5).Text("\n");
}

// Ring coefficient of term t per unit slice strength. For the linear chromaticities the
// chromaticity itself (sum beta D / 2 pi), so that natural part plus strengths times
// coefficients gives the ring chromaticity; the other terms from the term table.
Cplx Coefficient(const SextFamily& f, size_t t, double ring) {
  // The stored chromaticity coefficients are multiplied by the ring factor here; the other terms
  // are passed on as the table holds them.
  if (t == kTermChromX) return ring * f.chromX;
  if (t == kTermChromY) return ring * f.chromY;
  return f.unit[t];
}

}  // namespace

// Writes, in this order, the lattice name, the tunes, the natural terms, a block for each family,
// the first-order totals and the second-order totals. Readers depend on this order, since most
// lines carry no label.
std::string SMatrixText(const ChromModel& c, const LatticeModel& model) {
  Fixed out;
  out.Text(model.latticeFileName).Text("\n");
  out.Num(c.qx, 15, 8).Num(c.qy, 15, 8).Text("\n");
  for (int t = 0; t < kFirstOrderTerms; ++t) {
    Cplx natural = 0.0;
    if (t == kTermChromX) natural = c.naturalChromX;
    if (t == kTermChromY) natural = c.naturalChromY;
    // The one-period natural part is written here, whereas the totals further down start from the
    // full-ring one.
    if (t >= kTermH20001) natural = c.naturalOnePeriod[static_cast<size_t>(t - kTermH20001)];
    PairLine(out, natural);
  }
  // A period count of 0 is a mode, not a number of periods, so it counts as 1; otherwise the
  // chromaticities would be multiplied by zero.
  const double ring = c.periods == 0 ? 1.0 : c.periods;
  out.Int(static_cast<long>(c.families.size())).Text("\n");
  for (const SextFamily& f : c.families) {
    out.Text(model.latticeElements[static_cast<size_t>(f.element)].name).Text("\n");
    // Kick points are counted per slice, so the division gives the number of magnets: 12 kick
    // points in 4 slices are written as 3.
    out.Num(f.totalStrength, 15, 8).Int(static_cast<long>(f.kickPoints.size()) / f.slices, 8).Text("\n");
    // Coefficients are per unit slice strength, while the strength written above is the total.
    // Dividing by the slices makes them match: with 4 slices, a coefficient of 8 is written as 2.
    for (size_t t = 0; t < kFirstOrderTerms; ++t) PairLine(out, Coefficient(f, t, ring) / static_cast<double>(f.slices));
  }
  for (int t = 0; t < kFirstOrderTerms; ++t) {
    const size_t i = static_cast<size_t>(t);
    Cplx total = 0.0;
    if (t == kTermChromX) total = ring * c.naturalChromX;
    if (t == kTermChromY) total = ring * c.naturalChromY;
    if (t >= kTermH20001) total = c.natural[i - kTermH20001];
    // The slice strength goes with the undivided coefficient, which gives the same product as the
    // total strength with the divided coefficient in the family block.
    for (const SextFamily& f : c.families) total += f.sliceStrength * Coefficient(f, i, ring);
    TotalLine(out, t, total);
  }
  const size_t nf = c.families.size();
  // Slots 0 to 2 take the tune shifts and the rest the second-order driving terms, so slot k
  // belongs to term kTermQxx + k.
  std::array<Cplx, kTermH00400 - kTermQxx + 1> pairs{};
  for (size_t f = 0; f < nf; ++f) {
    for (size_t g = 0; g < nf; ++g) {
      const double w = c.families[f].sliceStrength * c.families[g].sliceStrength;
      // The pair table is stored by rows, f first. Both orders of a pair and f = g are visited, so
      // doubling all strengths makes these sums four times as large.
      const PairCoefficients& p = c.pairs[f * nf + g];
      for (size_t k = 0; k < 3; ++k) pairs[k] += w * p.tuneShift[k];
      for (size_t k = 0; k < kSecondOrderTerms; ++k) pairs[3 + k] += w * p.secondOrder[k];
    }
  }
  for (size_t k = 0; k < pairs.size(); ++k) TotalLine(out, kTermQxx + static_cast<int>(k), pairs[k]);
  return out.Str();
}

std::optional<std::string> WriteSMatrix(const ChromModel& chrom, const LatticeModel& model,
                                        const std::string& directory, MessageLog& log) {
  // The name is joined without adding a separator, so the folder text must already end with one.
  const std::string folder = directory.empty() ? model.workingDirectory : DirectoryText(directory);
  const std::string name = folder + FileNameStem(model.latticeFileName) + "_smatrix.txt";
  if (!WriteFileAtomically(name, SMatrixText(chrom, model))) {
    log.Log(kLogError, "could not write " + name);
    return std::nullopt;
  }
  log.Log(kLogPlain, "sextupole matrix was written to " + name);
  return name;
}

}  // namespace zan
