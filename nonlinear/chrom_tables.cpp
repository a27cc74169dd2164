// Coefficient tables of the first-order terms, the tune shifts with amplitude and the
// second-order terms, and their extension to the ring.
//
// The double sums over kick pairs are formed in one sweep over the kick points per family g:
// running sums over the kicks of g met so far give, at each kick a, the sum over the kicks b of
// g before a; the sum over those after a is the total minus that (and a itself). This keeps the
// set-up linear in the number of kicks per family pair instead of quadratic.
#include "nonlinear/chrom_tables.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace zan {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Cplx kI{0.0, 1.0};

double IntPow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// Monomial sqrt(beta_x)^(j+k) sqrt(beta_y)^(l+m) D^p e^(i((j-k) phi_x + (l-m) phi_y)).
Cplx Monomial(const KickPoint& a, const TermExponents& e) {
  const double size = IntPow(a.sqrtBetaX, e.j + e.k) * IntPow(a.sqrtBetaY, e.l + e.m) * IntPow(a.dispersion, e.p);
  return std::polar(size, e.Nx() * a.phiX + e.Ny() * a.phiY);
}

void FirstOrder(ChromModel& c) {
  for (SextFamily& f : c.families) {
    f.unitOnePeriod = {};
    f.chromX = f.chromY = 0.0;
    for (int k : f.kickPoints) {
      const KickPoint& a = c.kicks[static_cast<size_t>(k)];
      for (int t = 0; t < kFirstOrderTerms; ++t) {
        const FirstOrderRow& r = kFirstOrderRows[static_cast<size_t>(t)];
        f.unitOnePeriod[static_cast<size_t>(t)] += r.c * Monomial(a, r.e);
      }
      const double betaD = a.sqrtBetaX * a.sqrtBetaX * a.dispersion;
      f.chromX += betaD / (2.0 * kPi);
      f.chromY -= a.sqrtBetaY * a.sqrtBetaY * a.dispersion / (2.0 * kPi);
    }
  }
}

// Tune shifts with amplitude (per 2J, one period) from the sextupole pairs, to second order:
// with Dx = phi_x(a) - phi_x(b), w = -1 when b lies before a, else +1, the kernels
// A = cos(Dx + w pi Qx)/sin(pi Qx), B (3Qx), C+ (Qx + 2Qy), C- (Qx - 2Qy) and the weights
// u = beta_x^(3/2), v = beta_x^(1/2) beta_y of the two kicks:
// dQxx -= u_a u_b (3A + B)/(32 pi), dQxy += v_a (4 u_b A - 2 v_b (C+ - C-))/(32 pi),
// dQyy -= v_a v_b (4A + C+ + C-)/(32 pi).
struct Kernel {
  int nx, ny;
  double r;     // resonance value nx Qx + ny Qy
  Cplx ahead;   // e^(i pi r), for b at or after a
  Cplx behind;  // e^(-i pi r), for b before a
  double inverseSin;
};
enum KernelIndex { kA, kB, kCp, kCm, kKernels };
// The weighted sums a kernel is needed with: A with u and v, B with u, C+ and C- with v.
enum SumIndex { kAu, kAv, kBu, kCpv, kCmv, kSums };
constexpr KernelIndex kKernelOfSum[kSums] = {kA, kA, kB, kCp, kCm};
constexpr bool kWeightU[kSums] = {true, false, true, false, false};

void TuneShifts(ChromModel& c) {
  const double qx = c.qx, qy = c.qy;
  const int nk[kKernels][2] = {{1, 0}, {3, 0}, {1, 2}, {1, -2}};
  Kernel kernels[kKernels];
  for (int k = 0; k < kKernels; ++k) {
    const double r = nk[k][0] * qx + nk[k][1] * qy;
    const double s = std::sin(kPi * r);
    // On an exact resonance the tune shift has no finite value.
    const double inv = std::abs(s) < std::numeric_limits<double>::epsilon()
                           ? std::numeric_limits<double>::quiet_NaN()
                           : 1.0 / s;
    kernels[k] = {nk[k][0], nk[k][1], r, std::polar(1.0, kPi * r), std::polar(1.0, -kPi * r), inv};
  }
  const size_t nkicks = c.kicks.size();
  const size_t nf = c.families.size();
  // Per kick: e^(i Psi_k) and the weights u, v.
  std::vector<std::array<Cplx, kKernels>> phase(nkicks);
  std::vector<double> u(nkicks), v(nkicks);
  for (size_t i = 0; i < nkicks; ++i) {
    const KickPoint& a = c.kicks[i];
    for (int k = 0; k < kKernels; ++k) {
      phase[i][static_cast<size_t>(k)] = std::polar(1.0, kernels[k].nx * a.phiX + kernels[k].ny * a.phiY);
    }
    u[i] = a.sqrtBetaX * a.sqrtBetaX * a.sqrtBetaX;
    v[i] = a.sqrtBetaX * a.sqrtBetaY * a.sqrtBetaY;
  }
  constexpr double h = 1.0 / (32.0 * kPi);
  for (size_t g = 0; g < nf; ++g) {
    std::array<Cplx, kSums> total{}, before{};
    for (int b : c.families[g].kickPoints) {
      const size_t i = static_cast<size_t>(b);
      for (int s = 0; s < kSums; ++s) {
        total[static_cast<size_t>(s)] += (kWeightU[s] ? u[i] : v[i]) * std::conj(phase[i][kKernelOfSum[s]]);
      }
    }
    for (size_t i = 0; i < nkicks; ++i) {
      const size_t f = static_cast<size_t>(c.kicks[i].family);
      double x[kSums];
      for (int s = 0; s < kSums; ++s) {
        const Kernel& k = kernels[kKernelOfSum[s]];
        const Cplx sum = k.ahead * (total[static_cast<size_t>(s)] - before[static_cast<size_t>(s)]) +
                         k.behind * before[static_cast<size_t>(s)];
        x[s] = std::real(phase[i][kKernelOfSum[s]] * sum) * k.inverseSin;
      }
      PairCoefficients& p = c.pairs[f * nf + g];
      p.tuneShift[0] -= h * u[i] * (3.0 * x[kAu] + x[kBu]);
      p.tuneShift[1] += h * v[i] * (4.0 * x[kAu] - 2.0 * (x[kCpv] - x[kCmv]));
      p.tuneShift[2] -= h * v[i] * (4.0 * x[kAv] + x[kCpv] + x[kCmv]);
      if (f == g) {
        for (int s = 0; s < kSums; ++s) {
          before[static_cast<size_t>(s)] += (kWeightU[s] ? u[i] : v[i]) * std::conj(phase[i][kKernelOfSum[s]]);
        }
      }
    }
  }
}

// Second-order rows: per ordered pair (f, g) the sums of first(a) second(b) over a in f and b
// in g with a before b (S<), b before a (S>) and a = b (S=); stored (S< - S>)/D and
// (S< + S> + S=)/D.
void SecondOrder(ChromModel& c) {
  const size_t nkicks = c.kicks.size();
  const size_t nf = c.families.size();
  std::vector<std::array<Cplx, kPairRowCount>> first(nkicks), second(nkicks);
  for (size_t i = 0; i < nkicks; ++i) {
    for (int r = 0; r < kPairRowCount; ++r) {
      first[i][static_cast<size_t>(r)] = Monomial(c.kicks[i], kPairTable[static_cast<size_t>(r)].first);
      second[i][static_cast<size_t>(r)] = Monomial(c.kicks[i], kPairTable[static_cast<size_t>(r)].second);
    }
  }
  // Per family the plain sums of the two monomials.
  std::vector<std::array<Cplx, kPairRowCount>> sumFirst(nf), sumSecond(nf);
  for (size_t i = 0; i < nkicks; ++i) {
    const size_t f = static_cast<size_t>(c.kicks[i].family);
    for (size_t r = 0; r < kPairRowCount; ++r) {
      sumFirst[f][r] += first[i][r];
      sumSecond[f][r] += second[i][r];
    }
  }
  std::vector<std::array<Cplx, kPairRowCount>> later(nf * nf), same(nf * nf);  // S>, S=
  for (size_t g = 0; g < nf; ++g) {
    std::array<Cplx, kPairRowCount> before{};
    for (size_t i = 0; i < nkicks; ++i) {
      const size_t f = static_cast<size_t>(c.kicks[i].family);
      std::array<Cplx, kPairRowCount>& gt = later[f * nf + g];
      for (size_t r = 0; r < kPairRowCount; ++r) gt[r] += first[i][r] * before[r];
      if (f == g) {
        for (size_t r = 0; r < kPairRowCount; ++r) {
          same[f * nf + g][r] += first[i][r] * second[i][r];
          before[r] += second[i][r];
        }
      }
    }
  }
  for (size_t f = 0; f < nf; ++f) {
    for (size_t g = 0; g < nf; ++g) {
      PairCoefficients& p = c.pairs[f * nf + g];
      for (size_t r = 0; r < kPairRowCount; ++r) {
        const double d = kPairTable[r].divisor;
        const Cplx all = sumFirst[f][r] * sumSecond[g][r];
        const Cplx greater = later[f * nf + g][r];
        const Cplx less = all - greater - same[f * nf + g][r];
        p.ordered[r] = (less - greater) / d;
        p.full[r] = all / d;
      }
    }
  }
}

}  // namespace

void ComputeCoefficientTables(ChromModel& chrom) {
  const size_t nf = chrom.families.size();
  chrom.pairs.assign(nf * nf, PairCoefficients{});
  FirstOrder(chrom);
  TuneShifts(chrom);
  SecondOrder(chrom);
}

void SetPeriods(ChromModel& c, int p) {
  c.periods = p;
  const double qx = c.qx, qy = c.qy;
  auto factor = [&](const TermExponents& e) { return PeriodFactor(e.Nx(), e.Ny(), qx, qy, p); };
  for (SextFamily& f : c.families) {
    for (size_t t = 0; t < kFirstOrderTerms; ++t) {
      f.unit[t] = f.unitOnePeriod[t] * factor(kFirstOrderRows[t].e);
    }
  }
  c.natural[0] = c.naturalOnePeriod[0] * PeriodFactor(2, 0, qx, qy, p);
  c.natural[1] = c.naturalOnePeriod[1] * PeriodFactor(0, 2, qx, qy, p);
  c.natural[2] = c.naturalOnePeriod[2] * PeriodFactor(1, 0, qx, qy, p);
  const double ring = std::real(PeriodFactor(0, 0, qx, qy, p));
  for (OctFamily& o : c.octupoles) {
    for (size_t t = 0; t < o.real.size(); ++t) o.real[t] = ring * o.realOnePeriod[t];
    for (size_t t = 0; t < kSecondOrderTerms; ++t) o.second[t] = o.secondOnePeriod[t] * factor(kOctupoleRows[t].e);
  }
  // Per pair-table row: the period factor of the combined resonance and the pair factor.
  std::array<Cplx, kPairRowCount> sumFactor, pairFactor;
  for (size_t r = 0; r < kPairRowCount; ++r) {
    const TermExponents& a = kPairTable[r].first;
    const TermExponents& b = kPairTable[r].second;
    const int nx = a.Nx() + b.Nx(), ny = a.Ny() + b.Ny();
    sumFactor[r] = PeriodFactor(nx, ny, qx, qy, p);
    pairFactor[r] = PairFactor(a.Nx() * qx + a.Ny() * qy, b.Nx() * qx + b.Ny() * qy,
                               a.Nx() == 0 && a.Ny() == 0 && b.Nx() == 0 && b.Ny() == 0, p);
  }
  // The ordered double sums are i times the second-order driving terms in the convention of
  // the first-order terms and of the octupole part; multiplied by i here so that the
  // sextupole and octupole parts of a term add as vectors.
  for (PairCoefficients& pc : c.pairs) {
    pc.secondOrder = {};
    for (size_t r = 0; r < kPairRowCount; ++r) {
      const size_t t = static_cast<size_t>(kPairTable[r].target - kTermH31000);
      pc.secondOrder[t] += kI * (sumFactor[r] * pc.ordered[r] + pairFactor[r] * pc.full[r]);
    }
  }
}

}  // namespace zan
