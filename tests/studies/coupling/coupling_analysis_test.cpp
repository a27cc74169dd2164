// Edwards-Teng analysis: an uncoupled lattice gives back its plain Twiss values and tunes; a
// lattice with a solenoid gives the eigen-tunes of its one-turn matrix and the beta functions of
// its eigenvectors; a coupled matrix built from known modes gives those modes back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "core/files/lattice_reader.h"
#include "optics/solution/optics_run.h"
#include "studies/coupling/coupling_analysis.h"

namespace zan {
namespace {

constexpr double kPi = std::numbers::pi;
using Cx = std::complex<double>;

struct Ring {
  LatticeModel model;
  OpticsSession session;
};

void RunOptics(Ring& ring, const std::string& text) {
  MessageLog log;
  ReadAndExpandLattice("t.zan", text, ring.model, log);
  ASSERT_GT(ring.model.LatticeCount(), 0);
  SelectStart(ring.session.options, ring.model, kStartPeriodic);
  OpticsRun(ring.session, ring.model, 0);
}

// Tune folded into [0, 0.25] as arcsin(|sin 2 pi q|) / 2 pi.
double Folded(double q) { return std::asin(std::abs(std::sin(2.0 * kPi * q))) / (2.0 * kPi); }

TEST(CouplingAnalysis, UncoupledLatticeGivesThePlainTwissValues) {
  Ring ring;
  RunOptics(ring, "D: Drift, L = 1.2; QF: Quadrupole, L = 0.3, K = 1.1; QD: Quadrupole, L = 0.3, K = -1.0;"
                  "B: Bending, L = 1.0, T = 9; C: QF, D, B, D, QD, D, B, D;");
  ASSERT_TRUE(ring.model.flags.periodicFound);
  const CouplingAnalysis a = AnalyseCoupling(ring.session.state.coupledTransferMatrix);
  EXPECT_EQ(a.detH, 0.0);
  EXPECT_EQ(a.gamma, 1.0);
  EXPECT_EQ(a.angleDeg, 0.0);
  EXPECT_FALSE(a.secondSolution);
  EXPECT_EQ(a.C, Zero2());
  EXPECT_EQ(a.V, Identity4());
  const TwissValues& t = ring.model.glob.initialOptics.initial;
  const double qx = ring.session.table.columns[0].back()[kRowPhaseX];
  const double qy = ring.session.table.columns[0].back()[kRowPhaseY];
  ASSERT_LT(qx - std::floor(qx), 0.25);
  ASSERT_LT(qy - std::floor(qy), 0.25);
  EXPECT_NEAR(a.modes[0].tune, Folded(qx), 1e-12);
  EXPECT_NEAR(a.modes[1].tune, Folded(qy), 1e-12);
  EXPECT_NEAR(a.modes[0].beta, t.betax, 1e-12 * t.betax);
  EXPECT_NEAR(a.modes[1].beta, t.betay, 1e-12 * t.betay);
  EXPECT_NEAR(a.modes[0].alpha, t.alphax, 1e-12);
  EXPECT_NEAR(a.modes[1].alpha, t.alphay, 1e-12);
  ASSERT_TRUE(a.inverted);
  EXPECT_NEAR(a.eta[0], t.etax, 1e-12);
  EXPECT_NEAR(a.eta[1], t.etaxp, 1e-12);
  EXPECT_EQ(a.normalEta, a.eta);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.inverseTest(i, j), i == j ? 1.0 : 0.0, 1e-14);
  }
}

// Eigenvalues of a symplectic 4x4 matrix T come in pairs exp(+-i mu); their cosines solve
// c^2 - (Tr T / 2) c + ((Tr T)^2 - Tr T^2) / 8 - 1/2 = 0.
std::array<double, 2> EigenCosines(const Matrix4& t) {
  double tr = 0.0, tr2 = 0.0;
  const Matrix4 t2 = Multiply(t, t);
  for (int i = 0; i < 4; ++i) {
    tr += t(i, i);
    tr2 += t2(i, i);
  }
  const double b = tr / 2.0, c = (tr * tr - tr2) / 8.0 - 0.5;
  const double root = std::sqrt(b * b - 4.0 * c);
  return {(b + root) / 2.0, (b - root) / 2.0};
}

// Eigenvector of t for the eigenvalue lambda: the null vector of t - lambda I by Gaussian
// elimination with complex pivoting, last free component set to 1.
std::array<Cx, 4> EigenVector(const Matrix4& t, Cx lambda) {
  Cx m[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = t(i, j) - (i == j ? lambda : 0.0);
  }
  int pivotCol[4] = {-1, -1, -1, -1};
  int row = 0;
  bool pivotOf[4] = {false, false, false, false};
  for (int col = 0; col < 4 && row < 3; ++col) {
    int best = row;
    for (int i = row; i < 4; ++i) {
      if (std::abs(m[i][col]) > std::abs(m[best][col])) best = i;
    }
    if (std::abs(m[best][col]) < 1e-9) continue;
    std::swap(m[row], m[best]);
    for (int i = 0; i < 4; ++i) {
      if (i == row) continue;
      const Cx f = m[i][col] / m[row][col];
      for (int j = 0; j < 4; ++j) m[i][j] -= f * m[row][j];
    }
    pivotCol[row] = col;
    pivotOf[col] = true;
    ++row;
  }
  std::array<Cx, 4> v{};
  int free = 3;
  while (pivotOf[free]) --free;
  v[static_cast<size_t>(free)] = 1.0;
  for (int r = 0; r < row; ++r) {
    const int col = pivotCol[r];
    v[static_cast<size_t>(col)] = -m[r][free] / m[r][col];
  }
  return v;
}

// The normal mode in the plane (x, x') or (y, y') of an eigenvector with eigenvalue exp(i mu):
// its components are proportional to (beta, i - alpha), whatever the coupling.
void ModeFromEigenvector(const std::array<Cx, 4>& v, int plane, double& beta, double& alpha) {
  const Cx ratio = v[static_cast<size_t>(2 * plane + 1)] / v[static_cast<size_t>(2 * plane)];
  beta = 1.0 / std::abs(ratio.imag());
  alpha = -ratio.real() * beta;
}

TEST(CouplingAnalysis, SolenoidLatticeModesAreTheEigenModes) {
  Ring ring;
  RunOptics(ring, "D: Drift, L = 1.0; QF: Quadrupole, L = 0.2, K = 1.8; QD: Quadrupole, L = 0.2, K = -1.6;"
                  "SO: Solenoid, L = 0.5, K = 0.05; B: Bending, L = 1.0, T = 10; C: D, QF, D, B, D, QD, SO, D;");
  const Matrix5& t = ring.session.state.coupledTransferMatrix;
  const CouplingAnalysis a = AnalyseCoupling(t);
  ASSERT_TRUE(a.decomposed);
  EXPECT_GT(a.angleDeg, 1.0);  // really coupled
  for (const Matrix2* off : {&a.offAB, &a.offBA}) {
    for (const double x : off->a) EXPECT_NEAR(x, 0.0, 1e-13);
  }
  const Matrix4 t4 = SplitMatrix5(t).transverse;
  const std::array<double, 2> cosines = EigenCosines(t4);
  for (int mode = 0; mode < 2; ++mode) {
    const Matrix2& block = mode == 0 ? a.A : a.B;
    const double c = Trace(block) / 2.0;
    // The mode whose cosine this eigenvalue pair has.
    const double eigenCos = std::abs(cosines[0] - c) < std::abs(cosines[1] - c) ? cosines[0] : cosines[1];
    EXPECT_NEAR(a.modes[static_cast<size_t>(mode)].tune, std::asin(std::sqrt(1.0 - eigenCos * eigenCos)) / (2.0 * kPi), 1e-10);
    const double mu = std::acos(eigenCos);
    double beta = 0.0, alpha = 0.0;
    ModeFromEigenvector(EigenVector(t4, std::polar(1.0, mu)), mode, beta, alpha);
    EXPECT_NEAR(std::abs(a.modes[static_cast<size_t>(mode)].beta), beta, 1e-9 * beta) << mode;
    EXPECT_NEAR(std::abs(a.modes[static_cast<size_t>(mode)].alpha), std::abs(alpha), 1e-9 * beta) << mode;
  }
  EXPECT_NE(std::abs(cosines[0] - cosines[1]), 0.0);
}

// T = V0^-1 diag(A0, B0) V0 with known modes and a known coupling matrix: the analysis returns
// the modes (A0 is the mode of the larger trace when Tr(M - N) > 0 ...).
TEST(CouplingAnalysis, KnownModesAreRecovered) {
  const auto twiss = [](double mu, double beta, double alpha) {
    Matrix2 m;
    const double c = std::cos(mu), s = std::sin(mu);
    m(0, 0) = c + alpha * s;
    m(0, 1) = beta * s;
    m(1, 0) = -(1.0 + alpha * alpha) / beta * s;
    m(1, 1) = c - alpha * s;
    return m;
  };
  const Matrix2 a0 = twiss(2.0 * kPi * 0.21, 7.5, 0.8), b0 = twiss(2.0 * kPi * 0.13, 2.5, -0.3);
  Matrix2 c0;
  c0(0, 0) = 0.1;
  c0(0, 1) = 0.4;
  c0(1, 0) = -0.05;
  c0(1, 1) = 0.2;
  const double gamma = std::sqrt(1.0 - Determinant(c0));
  const Matrix2 g = Scale(Identity2(), gamma);
  const Matrix4 v = Assemble(g, Scale(c0, -1.0), SymplecticConjugate(c0), g);
  const Matrix4 vInverse = Assemble(g, c0, Scale(SymplecticConjugate(c0), -1.0), g);
  const Matrix4 t4 = Multiply(Multiply(vInverse, Assemble(a0, Zero2(), Zero2(), b0)), v);
  const CouplingAnalysis a = AnalyseCoupling(EmbedInMatrix5(t4));
  ASSERT_TRUE(a.decomposed);
  EXPECT_NEAR(a.gamma, gamma, 1e-13);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.C.a[static_cast<size_t>(i)], c0.a[static_cast<size_t>(i)], 1e-13);
    EXPECT_NEAR(a.A.a[static_cast<size_t>(i)], a0.a[static_cast<size_t>(i)], 1e-13);
    EXPECT_NEAR(a.B.a[static_cast<size_t>(i)], b0.a[static_cast<size_t>(i)], 1e-13);
  }
  EXPECT_NEAR(a.modes[0].tune, 0.21, 1e-13);
  EXPECT_NEAR(a.modes[0].beta, 7.5, 1e-12);
  EXPECT_NEAR(a.modes[0].alpha, 0.8, 1e-12);
  EXPECT_NEAR(a.modes[1].tune, 0.13, 1e-13);
  EXPECT_NEAR(a.modes[1].beta, 2.5, 1e-12);
  EXPECT_NEAR(a.modes[1].alpha, -0.3, 1e-12);
}

TEST(CouplingAnalysis, TextHasEverySectionAndTheDegenerateCaseSaysSo) {
  Ring ring;
  RunOptics(ring, "D: Drift, L = 1.0; QF: Quadrupole, L = 0.2, K = 1.8; QD: Quadrupole, L = 0.2, K = -1.6;"
                  "SO: Solenoid, L = 0.5, K = 0.05; C: D, QF, D, QD, SO, D;");
  const std::string text = CouplingText(AnalyseCoupling(ring.session.state.coupledTransferMatrix));
  size_t at = 0;
  for (const char* line : {"Transfer Matrix\n", "|H|, Tr(M-N), Tr(M-N)^2+4|H| : ", "gamma, coupling angle [deg]: ",
                           "Coupling matrix:\n[  ", "Transformation matrix\n", "normal mode matrices A and B :\n\n",
                           "Normal Mode Matrix:\n", "tune, beta, alfa for the 2 modes:\n", "inverse DD matrix:\n",
                           "test on inverse\n", "periodic dispersion:\n", "normal mode dispersion:\n"}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  // Four rows of five numbers under the title.
  const size_t rows = text.find('\n', text.find('\n', text.find('\n', text.find('\n', 16) + 1) + 1) + 1);
  EXPECT_EQ(text.substr(rows + 1, 1), "\n");

  // The unit matrix: no coupling and equal traces (Delta = 0), and I - T singular.
  const std::string degenerate = CouplingText(AnalyseCoupling(Matrix5::Identity()));
  EXPECT_NE(degenerate.find("no normal-mode decomposition"), std::string::npos);
  EXPECT_NE(degenerate.find("Inversion DD failed\n"), std::string::npos);
  EXPECT_EQ(degenerate.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace zan
