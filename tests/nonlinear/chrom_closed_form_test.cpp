// Driving terms of small lattices built in code, against values worked out by hand from the
// thin-lens optics, and the structural properties of the term tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "nonlinear/chrom_model.h"
#include "core/settings/settings_keys.h"
#include "nonlinear/chrom_tables.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using test::LineBuilder;

// A thin-lens FODO ring of one cell: thin quadrupoles (multipoles of order 2, integrated
// strengths kf and -kd) and four drifts of length l, a thin sextupole of b3L = s in the middle
// of the first drift. No bends: no dispersion.
constexpr double kL = 1.0, kF = 0.6, kD = 0.55, kB3L = 1.7;

LatticeModel ThinFodo(double sextupole = kB3L) {
  LineBuilder line(3.0, 1);
  line.Place(test::Multipole("QF", 2, kF))
      .Place(test::Drift("DH", kL / 2))
      .Place(test::Sextupole("SX", 0.0, sextupole))
      .Place(test::Drift("DH", kL / 2))
      .Place(test::Drift("D", kL))
      .Place(test::Multipole("QD", 2, -kD))
      .Place(test::Drift("D", kL))
      .Place(test::Drift("D", kL));
  return line.Model();
}

// 2x2 matrices of one plane, by hand.
using M2 = std::array<double, 4>;  // m11 m12 m21 m22
M2 Mul(const M2& a, const M2& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}
M2 Drift(double l) { return {1, l, 0, 1}; }
M2 Lens(double k) { return {1, 0, -k, 1}; }

struct PlaneOptics {
  double beta, phase, tune;  // at the sextupole; phase from the ring start [rad]; tune
};

// Periodic beta at the start of the one-turn matrix m, then beta and phase after `to`.
PlaneOptics Optics(const M2& turn, const M2& to) {
  const double c = (turn[0] + turn[3]) / 2;
  const double s = std::copysign(std::sqrt(1 - c * c), turn[1]);
  const double beta0 = turn[1] / s, alpha0 = (turn[0] - turn[3]) / (2 * s);
  const double beta = (to[0] * to[0] * beta0 - 2 * to[0] * to[1] * alpha0 +
                       to[1] * to[1] * (1 + alpha0 * alpha0) / beta0);
  const double phase = std::atan2(to[1], to[0] * beta0 - to[1] * alpha0);
  double mu = std::acos(c);
  if (s < 0) mu = 2 * M_PI - mu;
  return {beta, phase, mu / (2 * M_PI)};
}

ChromModel Init(LatticeModel& model, ChromOptions options = {}) {
  ChromModel chrom;
  MessageLog log;
  ChromInit(chrom, model, options, log, nullptr);
  EXPECT_TRUE(chrom.periodicFound);
  EvaluateTerms(chrom);
  return chrom;
}

void ExpectComplexNear(Cplx got, Cplx want, double tolerance, const char* what) {
  EXPECT_NEAR(got.real(), want.real(), tolerance) << what;
  EXPECT_NEAR(got.imag(), want.imag(), tolerance) << what;
}

TEST(ChromClosedForm, SingleThinSextupoleInAThinLensFodo) {
  LatticeModel model = ThinFodo();
  const ChromModel chrom = Init(model);
  // One turn from the ring start (before QF); the sextupole after QF and half a drift.
  const M2 toX = Mul(Drift(kL / 2), Lens(kF));
  const M2 toY = Mul(Drift(kL / 2), Lens(-kF));
  const M2 turnX = Mul(Mul(Mul(Mul(Drift(2 * kL), Lens(-kD)), Drift(kL)), Drift(kL / 2)), toX);
  const M2 turnY = Mul(Mul(Mul(Mul(Drift(2 * kL), Lens(kD)), Drift(kL)), Drift(kL / 2)), toY);
  const PlaneOptics x = Optics(turnX, toX), y = Optics(turnY, toY);
  EXPECT_NEAR(chrom.qx, x.tune, 1e-12);
  EXPECT_NEAR(chrom.qy, y.tune, 1e-12);
  ASSERT_EQ(chrom.kicks.size(), 1u);

  const double bx = x.beta, by = y.beta;
  // Relative to the largest term; the optics come from 4x4 products of O(1) numbers.
  const double tol = 1e-12 * kB3L * std::pow(bx, 1.5) * 10;
  ExpectComplexNear(chrom.terms[2], kB3L / 8 * std::polar(std::pow(bx, 1.5), x.phase), tol, "h21000");
  ExpectComplexNear(chrom.terms[3], kB3L / 24 * std::polar(std::pow(bx, 1.5), 3 * x.phase), tol, "h30000");
  ExpectComplexNear(chrom.terms[4], -kB3L / 4 * std::polar(std::sqrt(bx) * by, x.phase), tol, "h10110");
  ExpectComplexNear(chrom.terms[5], -kB3L / 8 * std::polar(std::sqrt(bx) * by, x.phase - 2 * y.phase), tol,
                    "h10020");
  ExpectComplexNear(chrom.terms[6], -kB3L / 8 * std::polar(std::sqrt(bx) * by, x.phase + 2 * y.phase), tol,
                    "h10200");
  // No dispersion: no chromatic terms and no chromaticity from the sextupole (thin
  // multipole quadrupoles add no natural chromaticity either).
  for (int t : {7, 8, 9}) EXPECT_NEAR(std::abs(chrom.terms[static_cast<size_t>(t)]), 0.0, 1e-14) << t;
  EXPECT_NEAR(chrom.terms[0].real(), 0.0, 1e-14);
  EXPECT_NEAR(chrom.terms[1].real(), 0.0, 1e-14);
  EXPECT_DOUBLE_EQ(chrom.terms[25].real(), kB3L * kB3L);
}

// The tune shift of a single thin sextupole by hand (second-order perturbation theory with the
// same a = b term): dQxx = -(beta_x^3 b3L^2 / (32 pi)) (3 cot(pi Qx) + cot(3 pi Qx)), and
// dQyy = -(beta_x beta_y^2 b3L^2 / (32 pi)) (4 cot(pi Qx) + cot(pi(Qx+2Qy)) + cot(pi(Qx-2Qy))).
TEST(ChromClosedForm, TuneShiftOfASingleSextupole) {
  LatticeModel model = ThinFodo();
  ChromOptions options;
  options.incqxx = true;
  const ChromModel chrom = Init(model, options);
  const KickPoint& k = chrom.kicks[0];
  const double bx = k.sqrtBetaX * k.sqrtBetaX, by = k.sqrtBetaY * k.sqrtBetaY;
  const double qx = chrom.qx, qy = chrom.qy;
  auto cot = [](double a) { return 1.0 / std::tan(a); };
  const double c = kB3L * kB3L / (32 * M_PI);
  const double qxx = -c * bx * bx * bx * (3 * cot(M_PI * qx) + cot(3 * M_PI * qx));
  const double qxy = c * bx * by * (4 * bx * cot(M_PI * qx) - 2 * by * (cot(M_PI * (qx + 2 * qy)) - cot(M_PI * (qx - 2 * qy))));
  const double qyy = -c * bx * by * by * (4 * cot(M_PI * qx) + cot(M_PI * (qx + 2 * qy)) + cot(M_PI * (qx - 2 * qy)));
  EXPECT_NEAR(chrom.terms[12].real(), qxx, 1e-12 * std::abs(qxx));
  EXPECT_NEAR(chrom.terms[13].real(), qxy, 1e-12 * std::abs(qxy));
  EXPECT_NEAR(chrom.terms[14].real(), qyy, 1e-12 * std::abs(qyy));
}

// A FODO ring with bends and a thick sextupole of 4 slices, and the same ring with the
// sextupole replaced by 4 thin ones of m L / 4 at the slice centres.
LatticeModel BentRing(bool thick) {
  constexpr double m = 3.0, length = 0.4;
  constexpr int n = 4;
  LineBuilder line(3.0, 6);
  line.Place(test::Quadrupole("QF", 0.3, 1.2)).Place(test::Drift("D1", 0.5));
  if (thick) {
    line.Place(test::Sextupole("SF", length, m, n));
  } else {
    line.Place(test::Drift("DS", length / (2 * n)));
    for (int i = 0; i < n; ++i) {
      line.Place(test::Sextupole("SFT", 0.0, m * length / n));
      line.Place(test::Drift(i + 1 < n ? "DS2" : "DS", i + 1 < n ? length / n : length / (2 * n)));
    }
  }
  line.Place(test::Drift("D2", 0.4))
      .Place(test::Bend("B", 1.5, 2 * M_PI / 12, -0.1))
      .Place(test::Drift("D3", 0.5))
      .Place(test::Quadrupole("QD", 0.3, -1.1))
      .Place(test::Drift("D4", 0.5))
      .Place(test::Sextupole("SD", 0.0, -2.0))
      .Place(test::Bend("B", 1.5, 2 * M_PI / 12, -0.1))
      .Place(test::Drift("D5", 0.5));
  return line.Model();
}

TEST(ChromClosedForm, ThickSextupoleEqualsItsThinSlices) {
  ChromOptions options;
  options.incqxx = options.incoct = true;
  LatticeModel thickModel = BentRing(true), thinModel = BentRing(false);
  const ChromModel thick = Init(thickModel, options);
  const ChromModel thin = Init(thinModel, options);
  ASSERT_EQ(thick.kicks.size(), thin.kicks.size());
  ASSERT_EQ(thick.families.size(), 2u);
  ASSERT_EQ(thin.families.size(), 2u);
  EXPECT_EQ(thick.families[0].slices, 4);
  EXPECT_DOUBLE_EQ(thick.families[0].sliceStrength, 3.0 * 0.4 / 4);
  double largest = 0.0;
  for (const Cplx& v : thick.terms) largest = std::max(largest, std::abs(v));
  for (size_t t = 0; t < kChromTermCount; ++t) {
    if (t == 10 || t == 11 || t == 23 || t == 24) continue;  // targets without the fit
    ExpectComplexNear(thick.terms[t], thin.terms[t], 1e-11 * largest, kChromTerms[t].name.data());
    EXPECT_NE(std::abs(thick.terms[t]), 0.0) << t;  // every term is exercised
  }
}

// With P = 1 every period factor is 1 and the ring values are the one-period sums.
TEST(ChromClosedForm, OnePeriodHasNoPeriodFactors) {
  LatticeModel model = BentRing(true);
  ChromModel chrom = Init(model);
  SetPeriods(chrom, 1);
  for (const SextFamily& f : chrom.families) {
    for (size_t t = 0; t < kFirstOrderTerms; ++t) EXPECT_EQ(f.unit[t], f.unitOnePeriod[t]) << t;
  }
  for (size_t t = 0; t < 3; ++t) EXPECT_EQ(chrom.natural[t], chrom.naturalOnePeriod[t]);
  // The second-order ring value of one period is the ordered sum (times i).
  for (const PairCoefficients& p : chrom.pairs) {
    Cplx want[kSecondOrderTerms] = {};
    for (size_t r = 0; r < kPairRowCount; ++r) want[kPairTable[r].target - kTermH31000] += Cplx(0, 1) * p.ordered[r];
    for (size_t t = 0; t < kSecondOrderTerms; ++t) ExpectComplexNear(p.secondOrder[t], want[t], 1e-15 * std::abs(want[t]), "pair");
  }
}

// Six identical periods: the ring terms equal those of the explicit six-cell ring.
TEST(ChromClosedForm, PeriodFactorsEqualTheExplicitRing) {
  ChromOptions options;
  options.incqxx = options.incoct = true;
  LatticeModel cell = BentRing(true);
  ChromModel periodic = Init(cell, options);
  LatticeModel ring = BentRing(true);
  const std::vector<LatticeEntry> one(ring.lattice.begin() + 1, ring.lattice.end());
  for (int k = 1; k < 6; ++k) ring.lattice.insert(ring.lattice.end(), one.begin(), one.end());
  ring.glob.periods = 1;
  ChromModel full = Init(ring, options);
  EXPECT_NEAR(full.qx, 6 * periodic.qx, 1e-10);
  for (size_t t = 2; t < kChromTermCount; ++t) {
    if (t == 10 || t == 11 || t == 23 || t == 24) continue;  // targets without the fit
    const double scale = std::max(1.0, std::abs(full.terms[t]));
    ExpectComplexNear(periodic.terms[t], full.terms[t], 1e-9 * scale, kChromTerms[t].name.data());
  }
}

// An octupole met twice adds to one family; a decapole is collected without terms.
TEST(ChromClosedForm, RepeatedOctupoleIsOneFamily) {
  LineBuilder line(3.0, 1);
  line.Place(test::Quadrupole("QF", 0.3, 1.2)).Place(test::Drift("D", 2.0))
      .Place(test::Multipole("OC", 4, 5.0)).Place(test::Multipole("DEC", 5, 7.0))
      .Place(test::Quadrupole("QD", 0.3, -1.1)).Place(test::Drift("D", 2.0))
      .Place(test::Multipole("OC", 4, 5.0));
  CollectingTraceSink trace;
  ChromModel chrom;
  MessageLog log;
  ChromOptions options;
  options.incqxx = true;
  ChromInit(chrom, line.Model(), options, log, &trace);
  ASSERT_EQ(chrom.octupoles.size(), 1u);
  EXPECT_EQ(chrom.octupoles[0].occurrences, 2);
  EXPECT_EQ(chrom.decapoles.size(), 1u);
  EXPECT_NE(trace.Text().find("octufam 1 1 "), std::string::npos) << trace.Text();
  EXPECT_EQ(chrom.octupoles[0].rgb, 0xC4774Du);  // #FF9999 mixed half and half with brown
  EXPECT_TRUE(chrom.families.empty());  // no sextupoles: no families, the terms stay defined
  EvaluateTerms(chrom);
  // dQxx = P b4L 3/(16 pi) sum beta_x^2 over both occurrences.
  EXPECT_NEAR(chrom.terms[12].real(), 5.0 * chrom.octupoles[0].realOnePeriod[2], 1e-12);
  EXPECT_GT(chrom.octupoles[0].realOnePeriod[2], 0.0);
  EXPECT_EQ(chrom.terms[2], Cplx(0.0));
}

// A combined-function magnet of N slices: N kick points with m L / N each, and natural terms
// that approach those of a bend of the same gradient (Simpson over its halves) as N grows.
TEST(ChromClosedForm, CombinedFunctionMagnet) {
  auto ring = [](bool combined) {
    LineBuilder line(3.0, 8);
    line.Place(test::Quadrupole("QF", 0.3, 1.5)).Place(test::Drift("D", 0.6))
        .Place(test::Sextupole("SF", 0.0, 4.0));
    if (combined) {
      line.Place(test::Combined("CB", 1.2, 2 * M_PI / 16, -0.2, 2.5, 40));
    } else {
      line.Place(test::Bend("BB", 1.2, 2 * M_PI / 16, -0.2));
    }
    line.Place(test::Drift("D", 0.6)).Place(test::Quadrupole("QD", 0.3, -1.2)).Place(test::Drift("D", 0.6));
    line.Place(combined ? test::Combined("CB", 1.2, 2 * M_PI / 16, -0.2, 2.5, 40)
                        : test::Bend("BB", 1.2, 2 * M_PI / 16, -0.2));
    line.Place(test::Drift("D", 0.6));
    return line.Model();
  };
  LatticeModel withCombined = ring(true), withBends = ring(false);
  const ChromModel c = Init(withCombined);
  const ChromModel b = Init(withBends);
  ASSERT_EQ(c.families.size(), 2u);
  EXPECT_EQ(c.combinedFamilies, 1);
  const SextFamily& cf = c.families[1];
  EXPECT_EQ(cf.slices, 40);
  EXPECT_EQ(cf.kickPoints.size(), 80u);  // two occurrences
  EXPECT_DOUBLE_EQ(cf.sliceStrength, 2.5 * 1.2 / 40);
  EXPECT_EQ(cf.rgb, 0x804D8Du);  // #FF9999 mixed half and half with dark blue
  EXPECT_EQ(c.families[0].rgb, 0xFF9999u);
  // Same optics (the magnet is its bend slices), so the same tunes and natural chromaticity.
  EXPECT_NEAR(c.qx, b.qx, 1e-12);
  EXPECT_NEAR(c.naturalChromX, b.naturalChromX, 1e-9);
  // Midpoint weights over 40 slices against Simpson over two halves: both within 1e-3 of
  // the integral for these smooth functions.
  for (size_t t = 0; t < 3; ++t) {
    const double size = std::abs(b.naturalOnePeriod[t]);
    ASSERT_GT(size, 0.0);
    EXPECT_NEAR(c.naturalOnePeriod[t].real(), b.naturalOnePeriod[t].real(), 2e-3 * size) << t;
    EXPECT_NEAR(c.naturalOnePeriod[t].imag(), b.naturalOnePeriod[t].imag(), 2e-3 * size) << t;
  }
}

TEST(ChromClosedForm, OptionsOffGiveTargetsAndZeros) {
  LatticeModel model = BentRing(true);
  ChromOptions options;
  options.inc2q = options.incqxx = options.incoct = false;
  options.targets[12] = 1.5;
  options.targets[10] = -2.5;
  const ChromModel chrom = Init(model, options);
  EXPECT_EQ(chrom.terms[12], Cplx(1.5));
  EXPECT_EQ(chrom.terms[13], Cplx(0.0));
  EXPECT_EQ(chrom.terms[10], Cplx(-2.5));
  for (int t : {7, 8, 9, 15, 22}) EXPECT_EQ(chrom.terms[static_cast<size_t>(t)], Cplx(0.0)) << t;
  EXPECT_NE(std::abs(chrom.terms[2]), 0.0);
}

TEST(ChromClosedForm, StrengthChangesAreWrittenAndEvaluated) {
  LatticeModel model = BentRing(true);
  ChromModel chrom = Init(model);
  const Cplx before = chrom.terms[2];
  const double s = chrom.families[0].sliceStrength;
  SetFamilyStrength(chrom, model, 0, 2 * s);
  EXPECT_DOUBLE_EQ(model.latticeElements[static_cast<size_t>(chrom.families[0].element)].sext.k, 6.0);
  EXPECT_DOUBLE_EQ(chrom.families[0].totalStrength, 8 * s);
  EvaluateTerms(chrom);
  const Cplx sd = chrom.families[1].sliceStrength * chrom.families[1].unit[2];
  ExpectComplexNear(chrom.terms[2] - sd, 2.0 * (before - sd), 1e-12 * std::abs(before), "h21000 linear in s");
  // The vector view: one vector per kick, summing (with N) to N times the family's unit sum.
  const std::vector<Cplx> vectors = TermVectors(chrom, 2);
  ASSERT_EQ(vectors.size(), chrom.kicks.size());
  Cplx sum = 0.0, want = 0.0;
  for (const Cplx& v : vectors) sum += v;
  for (const SextFamily& f : chrom.families) want += static_cast<double>(f.slices) * f.sliceStrength * f.unitOnePeriod[2];
  ExpectComplexNear(sum, want, 1e-12 * std::abs(want), "vector sum");
}

// The registered defaults of the chrom settings are the defaults of the options.
TEST(ChromClosedForm, OptionsFromTheSettings) {
  SettingsStore settings;
  ASSERT_TRUE(RegisterAllSettings(settings));
  const ChromOptions o = ChromOptionsFromSettings(settings);
  const ChromOptions defaults;
  EXPECT_EQ(o.inc2q, defaults.inc2q);
  EXPECT_EQ(o.incqxx, defaults.incqxx);
  EXPECT_EQ(o.inccr2, defaults.inccr2);
  EXPECT_EQ(o.incoct, defaults.incoct);
  EXPECT_EQ(o.dpnd, defaults.dpnd);
  EXPECT_TRUE(o.inc2q && o.incqxx && !o.inccr2 && !o.incoct);
}

// Tunes on a resonance: no crash, the affected terms have no finite value.
TEST(ChromClosedForm, TunesOnAResonance) {
  LatticeModel model = BentRing(true);
  ChromOptions options;
  options.incqxx = options.incoct = true;
  ChromModel chrom = Init(model, options);
  chrom.qx = 1.0 / 3.0;
  ComputeCoefficientTables(chrom);
  SetPeriods(chrom, 6);
  EvaluateTerms(chrom);
  EXPECT_TRUE(std::isnan(chrom.terms[12].real()));  // 3 Qx = 1: the tune shift diverges
  EXPECT_TRUE(std::isfinite(std::abs(chrom.terms[3])));  // h30000 of 6 periods in phase
  EXPECT_TRUE(std::isfinite(std::abs(chrom.terms[2])));
  SetPeriods(chrom, 0);
  EvaluateTerms(chrom);
  EXPECT_TRUE(std::isnan(std::abs(chrom.terms[3])));  // an infinite ring on 3 Qx = 1
}

}  // namespace
}  // namespace zan
