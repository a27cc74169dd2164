/*
 * Decouples the transverse 4x4 part of a one-turn matrix into two 2x2 mode matrices and formats
 * the results as text. AnalyseCoupling fills one CouplingAnalysis from top to bottom, later fields
 * building on earlier ones, and CouplingText works from that struct alone. The dispersion is
 * worked out whether or not the decomposition succeeds. The flags decomposed, secondSolution and
 * inverted decide which sections the text contains.
 */
#include "studies/coupling/coupling_analysis.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace zan {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// Normal-mode parameters of a 2x2 block: cos mu = Tr/2, sin mu = +sqrt(1 - cos^2 mu).
CouplingMode ModeOf(const Matrix2& x) {
  // Real results need |Tr x| < 2, a stable mode with s > 0, because s is a divisor below. A trace
  // of 0 gives c = 0, s = 1 and tune 0.25. The arcsine folds the phase into the first quadrant, so
  // a fractional tune of 0.3 reads as 0.2.
  const double c = Trace(x) / 2.0;
  const double s = std::sqrt(1.0 - c * c);
  return {std::asin(s) / (2.0 * std::numbers::pi), x(0, 1) / s, (x(0, 0) - x(1, 1)) / (2.0 * s)};
}

std::string Number(double x) {
  char buffer[40];
  // 16 digits after the point make 17 significant ones, enough to read the same double back. The
  // longest such text has 24 characters, so 40 suffice.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 16);
  return " " + std::string(buffer, r.ptr);
}

void Matrix2Text(std::string& out, const Matrix2& x) {
  for (int i = 0; i < 2; ++i) out += "[ " + Number(x(i, 0)) + Number(x(i, 1)) + "  ]\n";
  out += "\n";
}

void Matrix4Text(std::string& out, const Matrix4& x) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out += Number(x(i, j));
    out += "\n";
  }
  out += "\n";
}

void VectorText(std::string& out, const Vector4& v) {
  for (const double x : v) out += Number(x);
  out += "\n";
}

}  // namespace

CouplingAnalysis AnalyseCoupling(const Matrix5& transfer) {
  CouplingAnalysis a;
  a.transfer = transfer;
  const Matrix5Parts parts = SplitMatrix5(transfer);
  const Matrix4& t4 = parts.transverse;
  // Block takes the 1-based row and column of the upper left corner, while the element access x(i,
  // j) counts from 0.
  a.M = Block(t4, 1, 1);
  a.m = Block(t4, 1, 3);
  a.n = Block(t4, 3, 1);
  a.N = Block(t4, 3, 3);
  a.H = Add(a.m, SymplecticConjugate(a.n));
  a.detH = Determinant(a.H);
  a.trace = Trace(Subtract(a.M, a.N));
  a.delta = a.trace * a.trace + 4.0 * a.detH;

  // Strictly positive, because root divides below.
  if (a.delta > 0.0) {
    a.decomposed = true;
    const double root = std::sqrt(a.delta);
    // Worked case: trace 3 and detH 4 give delta 25, root 5, ratio 0.3, gamma = sqrt(0.8) = 0.894
    // and an angle of 26.6 degrees. The second solution is then gamma2 = sqrt(0.2) = 0.447 at 63.4
    // degrees.
    const double ratio = std::abs(a.trace) / (2.0 * root);
    a.gamma = std::sqrt(ratio + 0.5);
    // For detH < 0 the ratio exceeds 0.5 and gamma exceeds 1; the clamp then gives angle 0 instead
    // of the root of a negative number.
    a.angleDeg = std::asin(std::sqrt(std::max(0.0, 1.0 - a.gamma * a.gamma))) * kDegrees;
    // Only detH > 0 brings the ratio below 0.5 and so leaves a positive gamma2. The second
    // solution is reported as gamma and angle only; C, V and the modes belong to the first.
    a.secondSolution = a.detH > 0.0;
    if (a.secondSolution) {
      a.gamma2 = std::sqrt(std::max(0.0, 0.5 - ratio));
      a.angle2Deg = std::asin(std::sqrt(std::max(0.0, 1.0 - a.gamma2 * a.gamma2))) * kDegrees;
    }
    // A trace of exactly 0 counts as positive: a sign of 0 would wipe out C although H can still
    // couple the planes.
    const double sign = a.trace >= 0.0 ? 1.0 : -1.0;
    a.C = Scale(a.H, -sign / (a.gamma * root));
    // Adding +0.0 turns -0.0 into +0.0 and leaves other values as they are.
    for (double& x : a.C.a) x += 0.0;  // no negative zeros in the printed matrix of an uncoupled lattice
    const Matrix2 g = Scale(Identity2(), a.gamma);
    a.V = Assemble(g, Scale(a.C, -1.0), SymplecticConjugate(a.C), g);
    // V^-1 = [[gamma I, C], [-conj(C), gamma I]] since gamma^2 + det C = 1.
    const Matrix4 vInverse = Assemble(g, a.C, Scale(SymplecticConjugate(a.C), -1.0), g);
    const Matrix4 form = Multiply(Multiply(a.V, t4), vInverse);
    a.A = Block(form, 1, 1);
    a.offAB = Block(form, 1, 3);
    a.offBA = Block(form, 3, 1);
    a.B = Block(form, 3, 3);
    a.normal = Assemble(a.A, Zero2(), Zero2(), a.B);
    a.modes = {ModeOf(a.A), ModeOf(a.B)};
  }

  // The periodic dispersion repeats after one turn, eta = T4 eta + d, which leads to (I - T4) eta
  // = d. The matrix is singular when T4 has an eigenvalue 1, as at an integer tune.
  const Matrix4 e = Subtract(Identity4(), t4);
  const std::optional<Matrix4> inverse = Inverse(e);
  a.inverted = inverse.has_value();
  if (a.inverted) {
    a.inverse = *inverse;
    a.inverseTest = Multiply(a.inverse, e);
  }
  a.eta = Multiply(a.inverse, parts.dispersion);
  a.normalEta = Multiply(a.V, a.eta);
  return a;
}

std::string CouplingText(const CouplingAnalysis& a) {
  std::string out = "Transfer Matrix\n";
  // Four of the five rows are printed, but with all five columns.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) out += Number(a.transfer(i, j));
    out += "\n";
  }
  out += "\n|H|, Tr(M-N), Tr(M-N)^2+4|H| : " + Number(a.detH) + Number(a.trace) + Number(a.delta) + "\n\n";
  if (!a.decomposed) {
    out += "no normal-mode decomposition: Tr(M-N)^2+4|H| is not positive\n\n";
  } else {
    out += "gamma, coupling angle [deg]: " + Number(a.gamma) + Number(a.angleDeg) + "\n";
    if (a.secondSolution) {
      out += "\nsecond solution: \ngamma2, coupling angle [deg]: " + Number(a.gamma2) + Number(a.angle2Deg) + "\n\n";
    }
    out += "Coupling matrix:\n";
    Matrix2Text(out, a.C);
    out += "Transformation matrix\n";
    Matrix4Text(out, a.V);
    out += "normal mode matrices A and B :\n\n";
    // The off-diagonal blocks follow A and B as a check: anything in them beyond rounding means
    // that V did not decouple the matrix.
    for (const Matrix2* x : {&a.A, &a.B, &a.offAB, &a.offBA}) Matrix2Text(out, *x);
    out += "Normal Mode Matrix:\n";
    Matrix4Text(out, a.normal);
    out += "tune, beta, alfa for the 2 modes:\n";
    for (const CouplingMode& mode : a.modes) out += Number(mode.tune) + Number(mode.beta) + Number(mode.alpha) + "\n";
    out += "\n";
  }
  if (a.inverted) {
    out += "inverse DD matrix:\n";
    Matrix4Text(out, a.inverse);
    out += "test on inverse\n";
    Matrix4Text(out, a.inverseTest);
  } else {
    out += "Inversion DD failed\n";
  }
  out += "periodic dispersion:\n";
  VectorText(out, a.eta);
  out += "normal mode dispersion:\n";
  VectorText(out, a.normalEta);
  return out;
}

}  // namespace zan
