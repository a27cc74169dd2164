// Edwards-Teng decomposition of the coupled one-turn matrix into two uncoupled normal modes
// (D. A. Edwards, L. C. Teng, IEEE Trans. Nucl. Sci. 20 (1973) 885): with the 2x2 blocks
// T4 = [[M, m], [n, N]], H = m + conj(n), t = Tr(M - N), Delta = t^2 + 4 det H,
// gamma = sqrt(|t| / (2 sqrt Delta) + 1/2), C = -sign(t) H / (gamma sqrt Delta),
// V = [[gamma I, -C], [conj(C), gamma I]] and V T4 V^-1 = diag(A, B).
// Also the periodic dispersion (I - T4)^-1 d and its normal-mode form V eta.
#pragma once

#include <array>
#include <string>

#include "numerics/matrix5.h"
#include "numerics/small_matrices.h"

namespace zan {

struct CouplingMode {
  double tune = 0.0;  // arcsin(sin mu) / 2 pi, in [0, 0.25]
  double beta = 0.0, alpha = 0.0;
};

struct CouplingAnalysis {
  Matrix5 transfer;
  Matrix2 M, m, n, N, H;
  double detH = 0.0, trace = 0.0, delta = 0.0;
  bool decomposed = false;  // false when Delta <= 0: no normal-mode form, nothing below is set
  double gamma = 0.0, angleDeg = 0.0;
  bool secondSolution = false;  // det H > 0
  double gamma2 = 0.0, angle2Deg = 0.0;
  Matrix2 C;
  Matrix4 V;
  Matrix2 A, B, offAB, offBA;  // blocks of V T4 V^-1; the off-diagonal ones vanish
  Matrix4 normal;               // diag(A, B)
  std::array<CouplingMode, 2> modes;
  bool inverted = false;        // I - T4 could be inverted
  Matrix4 inverse, inverseTest;  // (I - T4)^-1 and (I - T4)^-1 (I - T4)
  Vector4 eta{}, normalEta{};
};

CouplingAnalysis AnalyseCoupling(const Matrix5& transfer);

// The analysis as the diagnostics file receives it: matrices row by row in full-precision
// exponent form, the scalars, the two modes' tunes and Twiss parameters and the dispersion.
std::string CouplingText(const CouplingAnalysis& analysis);

}  // namespace zan
