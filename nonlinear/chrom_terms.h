// The 26 quantities a sextupole design is judged by, and the exponent tables of the driving
// terms built from them. Driving terms h_jklmp follow the Hamiltonian notation: j, k are the
// powers of the horizontal, l, m of the vertical action-angle monomials and p the power of
// dp/p; the resonance is (j - k) Qx + (l - m) Qy.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zan {

inline constexpr int kChromTermCount = 26;

// Term indices used by name in the code.
enum ChromTermIndex : int {
  kTermChromX = 0,
  kTermChromY = 1,
  kTermH21000 = 2,
  kTermH20001 = 7,
  kTermH10002 = 9,
  kTermChrom2X = 10,
  kTermChrom2Y = 11,
  kTermQxx = 12,
  kTermQxy = 13,
  kTermQyy = 14,
  kTermH31000 = 15,
  kTermH00400 = 22,
  kTermChrom3X = 23,
  kTermChrom3Y = 24,
  kTermSumSquares = 25,
};

// Real terms are compared with a target; of complex terms the modulus is minimised.
enum class ChromTermKind { kReal, kComplex };

struct ChromTerm {
  std::string_view name;  // display name, padded with blanks to 15 characters
  ChromTermKind kind;
};

inline constexpr std::array<ChromTerm, kChromTermCount> kChromTerms{{
    {"CrX lin        ", ChromTermKind::kReal},
    {"CrY lin        ", ChromTermKind::kReal},
    {" Qx     H21000 ", ChromTermKind::kComplex},
    {"3Qx     H30000 ", ChromTermKind::kComplex},
    {" Qx     H10110 ", ChromTermKind::kComplex},
    {" Qx-2Qy H10020 ", ChromTermKind::kComplex},
    {" Qx+2Qy H10200 ", ChromTermKind::kComplex},
    {"2Qx     H20001 ", ChromTermKind::kComplex},
    {"2Qy     H00201 ", ChromTermKind::kComplex},
    {" Qx     H10002 ", ChromTermKind::kComplex},
    {"CrX sqr        ", ChromTermKind::kReal},
    {"CrY sqr        ", ChromTermKind::kReal},
    {"dQxx           ", ChromTermKind::kReal},
    {"dQxy,yx        ", ChromTermKind::kReal},
    {"dQyy           ", ChromTermKind::kReal},
    {"2Qx     H31000 ", ChromTermKind::kComplex},
    {"4Qx     H40000 ", ChromTermKind::kComplex},
    {"2Qx     H20110 ", ChromTermKind::kComplex},
    {"2Qy     H11200 ", ChromTermKind::kComplex},
    {"2Qx-2Qy H20020 ", ChromTermKind::kComplex},
    {"2Qx+2Qy H20200 ", ChromTermKind::kComplex},
    {"2Qy     H00310 ", ChromTermKind::kComplex},
    {"4Qy     H00400 ", ChromTermKind::kComplex},
    {"CrX cub        ", ChromTermKind::kReal},
    {"CrY cub        ", ChromTermKind::kReal},
    {"Sum (b3L)^2    ", ChromTermKind::kComplex},
}};

// The display name without its padding.
std::string_view TrimmedTermName(int term);

// The name as a key for scripts (JSON, Python): without padding and with every run of blanks
// made one blank ("Qx-2Qy H10020", "CrX lin").
std::string TermKeyName(int term);

// Exponents (j, k, l, m, p) of a monomial or driving term.
struct TermExponents {
  int j, k, l, m, p;
  int Nx() const { return j - k; }  // horizontal resonance order
  int Ny() const { return l - m; }  // vertical resonance order
};

// First-order terms 0..9 of a thin sextupole kick of slice strength s at (beta_x, beta_y, D,
// phi_x, phi_y): s C_t sqrt(beta_x)^(j+k) sqrt(beta_y)^(l+m) D^p e^(i((j-k) phi_x + (l-m) phi_y)).
// With the kick dx' = -s (x^2 - y^2) the signs are those of the term table of the design
// window; the overall sign is opposite to the -1/8 convention of some texts for h21000.
inline constexpr int kFirstOrderTerms = 10;
struct FirstOrderRow {
  TermExponents e;
  double c;
};
inline constexpr std::array<FirstOrderRow, kFirstOrderTerms> kFirstOrderRows{{
    {{1, 1, 0, 0, 1}, 0.07957747154594767},   // 1/(4 pi)
    {{0, 0, 1, 1, 1}, -0.07957747154594767},
    {{2, 1, 0, 0, 0}, 0.125},
    {{3, 0, 0, 0, 0}, 0.041666666666666664},  // 1/24
    {{1, 0, 1, 1, 0}, -0.25},
    {{1, 0, 0, 2, 0}, -0.125},
    {{1, 0, 2, 0, 0}, -0.125},
    {{2, 0, 0, 0, 1}, 0.25},
    {{0, 0, 2, 0, 1}, -0.25},
    {{1, 0, 0, 0, 2}, 0.5},
}};

// Second-order geometric terms 15..22 from pairs of sextupole kicks: each row adds the product
// of two first-order monomials (first at kick a, second at kick b), divided by `divisor`, to
// its target term.
inline constexpr int kSecondOrderTerms = 8;
inline constexpr int kPairRowCount = 18;
struct PairRow {
  int target;
  double divisor;
  TermExponents first, second;
};
inline constexpr std::array<PairRow, kPairRowCount> kPairTable{{
    {15, 32, {1, 2, 0, 0, 0}, {3, 0, 0, 0, 0}},
    {16, 64, {2, 1, 0, 0, 0}, {3, 0, 0, 0, 0}},
    {17, 32, {3, 0, 0, 0, 0}, {0, 1, 1, 1, 0}},
    {17, 32, {1, 0, 1, 1, 0}, {2, 1, 0, 0, 0}},
    {17, 16, {1, 0, 0, 2, 0}, {1, 0, 2, 0, 0}},
    {18, 32, {1, 0, 2, 0, 0}, {1, 2, 0, 0, 0}},
    {18, 32, {2, 1, 0, 0, 0}, {0, 1, 2, 0, 0}},
    {18, 16, {0, 1, 1, 1, 0}, {1, 0, 2, 0, 0}},
    {18, 16, {1, 0, 1, 1, 0}, {0, 1, 2, 0, 0}},
    {19, 64, {1, 0, 0, 2, 0}, {2, 1, 0, 0, 0}},
    {19, 64, {3, 0, 0, 0, 0}, {0, 1, 0, 2, 0}},
    {19, 16, {1, 0, 0, 2, 0}, {1, 0, 1, 1, 0}},
    {20, 64, {3, 0, 0, 0, 0}, {0, 1, 2, 0, 0}},
    {20, 64, {1, 0, 2, 0, 0}, {2, 1, 0, 0, 0}},
    {20, 16, {1, 0, 1, 1, 0}, {1, 0, 2, 0, 0}},
    {21, 32, {0, 1, 2, 0, 0}, {1, 0, 1, 1, 0}},
    {21, 32, {0, 1, 1, 1, 0}, {1, 0, 2, 0, 0}},
    {22, 64, {0, 1, 2, 0, 0}, {1, 0, 2, 0, 0}},
}};

// Octupole (thin, integrated strength b4L, kick dx' = -b4L (x^3 - 3 x y^2)) first-order
// contributions to the second-order terms 15..22: C_t beta_x^((j+k)/2) beta_y^((l+m)/2)
// e^(i((j-k) phi_x + (l-m) phi_y)) per unit b4L.
struct OctupoleRow {
  TermExponents e;
  double c;
};
inline constexpr std::array<OctupoleRow, kSecondOrderTerms> kOctupoleRows{{
    {{3, 1, 0, 0, 0}, 0.0625},
    {{4, 0, 0, 0, 0}, 0.015625},
    {{2, 0, 1, 1, 0}, -0.1875},
    {{1, 1, 2, 0, 0}, -0.1875},
    {{2, 0, 0, 2, 0}, -0.09375},
    {{2, 0, 2, 0, 0}, -0.09375},
    {{0, 0, 3, 1, 0}, 0.0625},
    {{0, 0, 4, 0, 0}, 0.015625},
}};

}  // namespace zan
