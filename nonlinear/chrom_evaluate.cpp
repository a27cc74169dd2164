// EvaluateTerms and the strength setters: sums over families and family pairs of the current
// strengths times the coefficient tables.
#include <cmath>

#include "nonlinear/chrom_model.h"

namespace zan {

// Linear chromaticity of one period: the natural part plus each family's slice strength times its
// coefficient. The number of periods is not applied here; EvaluateTerms multiplies by it.
Chromaticity LinearChromaticity(const ChromModel& c) {
  Chromaticity xi{c.naturalChromX, c.naturalChromY};
  for (const SextFamily& f : c.families) {
    xi.x += f.sliceStrength * f.chromX;
    xi.y += f.sliceStrength * f.chromY;
  }
  return xi;
}

void EvaluateTerms(ChromModel& c) {
  const ChromOptions& o = c.options;
  std::array<Cplx, kChromTermCount>& terms = c.terms;
  terms.fill(Cplx{});
  // A period count of 0 is taken as 1, so the terms scaled by it do not vanish.
  const double ring = c.periods == 0 ? 1.0 : c.periods;
  const size_t nf = c.families.size();

  // First-order geometric and chromatic terms; the squares of the kick strengths.
  const size_t lastFirst = o.inc2q ? kTermH10002 : kTermH20001 - 1;
  double squares = 0.0;
  for (const SextFamily& f : c.families) {
    const double s = f.sliceStrength;
    // With inc2q off the loop stops before kTermH20001, and the terms from there to kTermH10002
    // keep the zero of the fill above.
    for (size_t t = kTermH21000; t <= lastFirst; ++t) terms[t] += s * f.unit[t];
    // Each kick point counts separately: a family with 4 kick points at slice strength 0.5 adds 4
    // * 0.25 = 1.
    squares += static_cast<double>(f.kickPoints.size()) * s * s;
  }

  // Tune shifts with amplitude and second-order terms: quadratic in the slice strengths.
  double shift[3] = {0.0, 0.0, 0.0};
  std::array<Cplx, kSecondOrderTerms> sext{}, oct{};
  if (o.incqxx || o.incoct) {
    for (size_t f = 0; f < nf; ++f) {
      const double sf = c.families[f].sliceStrength;
      // The pair table is flat, nf entries per family f. The inner loop covers every g, so a mixed
      // pair is met twice, as (f, g) and as (g, f).
      const PairCoefficients* row = &c.pairs[f * nf];
      for (size_t g = 0; g < nf; ++g) {
        const double w = sf * c.families[g].sliceStrength;
        const PairCoefficients& p = row[g];
        if (o.incqxx) {
          shift[0] += w * p.tuneShift[0];
          shift[1] += w * p.tuneShift[1];
          shift[2] += w * p.tuneShift[2];
        }
        if (o.incoct) {
          for (size_t t = 0; t < kSecondOrderTerms; ++t) sext[t] += w * p.secondOrder[t];
        }
      }
    }
    for (const OctFamily& k : c.octupoles) {
      // Octupoles enter linearly, unlike the sextupole pairs. Entries 2 to 4 of realOnePeriod are
      // the three tune shifts; they are per period, and the factor ring follows below.
      for (size_t t = 0; t < 3; ++t) shift[t] += k.strength * k.realOnePeriod[t + 2];
      if (o.incoct) {
        for (size_t t = 0; t < kSecondOrderTerms; ++t) oct[t] += k.strength * k.second[t];
      }
    }
  }
  for (size_t t = 0; t < 3; ++t) {
    // A group that is switched off takes its target value, so its distance from the target is
    // zero.
    terms[kTermQxx + t] = o.incqxx ? ring * shift[t] : o.targets[kTermQxx + t];
  }
  if (o.incoct) {
    for (size_t t = 0; t < kSecondOrderTerms; ++t) {
      // The vector sum lets sextupole and octupole parts cancel, the other choice adds their
      // magnitudes: parts of 3 and -3 give 0 in the first case and 6 in the second.
      terms[kTermH31000 + t] = o.vectorSum ? sext[t] + oct[t] : Cplx(std::abs(sext[t]) + std::abs(oct[t]));
    }
  }

  // Chromaticities: from the off-momentum fit, its linear part following the strengths since
  // the fit; otherwise the analytic linear ones and the targets of the higher orders.
  const Chromaticity xi = LinearChromaticity(c);
  if (o.inccr2 && c.fit.valid) {
    // Only the change of the analytic linear part since the fit is added. With a fitted 1.2, an
    // analytic 1.0 at the time of the fit and 1.3 now, the result is 1.5 per period.
    terms[kTermChromX] = ring * (c.fit.x[1] + xi.x - c.fit.linearX);
    terms[kTermChromY] = ring * (c.fit.y[1] + xi.y - c.fit.linearY);
    terms[kTermChrom2X] = ring * c.fit.x[2];
    terms[kTermChrom2Y] = ring * c.fit.y[2];
    terms[kTermChrom3X] = ring * c.fit.x[3];
    terms[kTermChrom3Y] = ring * c.fit.y[3];
  } else {
    terms[kTermChromX] = ring * xi.x;
    terms[kTermChromY] = ring * xi.y;
    for (size_t t : {kTermChrom2X, kTermChrom2Y, kTermChrom3X, kTermChrom3Y}) terms[t] = o.targets[t];
  }
  terms[kTermSumSquares] = ring * squares;
}

// Writes the strength to the family and to the lattice element together, so the two stay in step.
// The terms are not recomputed; they hold the old strengths until EvaluateTerms runs again. The
// family index must be valid, as it is not checked.
void SetFamilyStrength(ChromModel& c, LatticeModel& model, int family, double slice) {
  SextFamily& f = c.families[static_cast<size_t>(family)];
  f.sliceStrength = slice;
  f.totalStrength = f.slices * slice;
  SetSliceStrength(model.latticeElements[static_cast<size_t>(f.element)], slice);
}

void SetOctupoleStrength(ChromModel& c, LatticeModel& model, int octupole, double b4l) {
  OctFamily& o = c.octupoles[static_cast<size_t>(octupole)];
  o.strength = b4l;
  model.latticeElements[static_cast<size_t>(o.element)].multipole.bnl = b4l;
}

std::vector<Cplx> TermVectors(const ChromModel& c, int term) {
  std::vector<Cplx> out;
  // Terms outside the first-order table give an empty result.
  if (term < 0 || term >= kFirstOrderTerms) return out;
  const FirstOrderRow& r = kFirstOrderRows[static_cast<size_t>(term)];
  out.reserve(c.kicks.size());
  for (const KickPoint& a : c.kicks) {
    const SextFamily& f = c.families[static_cast<size_t>(a.family)];
    // The kick points store the square roots of the beta functions, so the exponents are whole
    // numbers: with sqrtBetaX = 3 and j + k = 2 the factor is 9, which is beta itself.
    const double size = r.c * f.slices * f.sliceStrength * std::pow(a.sqrtBetaX, r.e.j + r.e.k) *
                        std::pow(a.sqrtBetaY, r.e.l + r.e.m) * std::pow(a.dispersion, r.e.p);
    out.push_back(std::polar(size, r.e.Nx() * a.phiX + r.e.Ny() * a.phiY));
  }
  return out;
}

}  // namespace zan
